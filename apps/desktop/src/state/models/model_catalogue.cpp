/*
 * Chooses the model catalogue from an environment variable, with the built-in one as the fallback.
 * `model_catalogue` keeps the result of `catalogue_from_env` for the whole run.
 */
#include "apps/desktop/src/state/models/model_catalogue.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "core/models/catalogue_file.h"

namespace orvix_desktop::models {

using orvix_core::models::Catalogue;

Catalogue catalogue_from_env(const orvix_core::store::EnvLookup& env) {
  const std::optional<std::string> path = env(kCatalogueVariable);
  // An empty variable counts as unset and logs nothing.
  if (!path || path->empty()) return orvix_core::models::builtin_catalogue();
  auto read = orvix_core::models::read_catalogue_file(*path);
  if (!read) {
    logging::logger(logging::Target::Models)
        ->warn("model catalogue {}: {}; using the built-in one", *path, read.error().text());
    return orvix_core::models::builtin_catalogue();
  }
  logging::logger(logging::Target::Models)->info("model catalogue from {}", *path);
  return std::move(*read);
}

const Catalogue& model_catalogue() {
  // Initialised by the first call, even with several threads; later changes to the variable or
  // file go unseen.
  static const Catalogue catalogue = catalogue_from_env(orvix_core::store::process_env);
  return catalogue;
}

}  // namespace orvix_desktop::models
