/*
 * Makes an action by running the factory stored under its name; an unregistered name comes back as
 * an error value.
 */
#include "platform/kit/input/action_registry.h"

namespace kit {

std::expected<std::unique_ptr<ActionBase>, Error> ActionRegistry::build(
    std::string_view name, std::string_view /*json_argument*/) const {
  auto it = builders_.find(name);
  if (it == builders_.end()) {
    return std::unexpected(
        Error{Error::Kind::UnknownAction, "unknown action \"" + std::string(name) + "\""});
  }
  return it->second();
}

}  // namespace kit
