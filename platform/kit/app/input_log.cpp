#include "platform/kit/app/input_log.h"

#include <spdlog/spdlog.h>

#include "platform/kit/elements/element.h"

namespace kit {

std::shared_ptr<spdlog::logger> input_log() {
  constexpr const char* kName = "kit::input";
  if (auto found = spdlog::get(kName)) return found;
  const auto base = spdlog::default_logger();
  if (!base) {
    // Never destroyed: it may be asked for until the last thread ends.
    static const auto* const nowhere = new std::shared_ptr<spdlog::logger>(
        std::make_shared<spdlog::logger>(std::string(kName) + ".nowhere"));
    return *nowhere;
  }
  auto made = base->clone(kName);
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    if (auto raced = spdlog::get(kName)) return raced;  // registered by another thread meanwhile
  }
  return made;
}

std::string logged_id(const Element& element) {
  const auto& id = element.element_id();
  if (!id) return "(no id)";
  return id->index ? id->name + "#" + std::to_string(*id->index) : id->name;
}

}  // namespace kit
