#include "apps/desktop/src/shell/shell.h"

#include "apps/desktop/src/logging/logger.h"
#include "core/store/store_file.h"
#include "platform/kit/app.h"

namespace orvix_desktop {

kit::Entity<Shell> global_shell(kit::App& app) { return app.global<GlobalShell>().shell; }

void save_store(const Shell& shell) {
  if (!shell.store_file) return;
  if (auto saved = orvix_core::store::save_store_to(shell.store, *shell.store_file); !saved) {
    logging::logger("orvix_desktop::store")
        ->warn("saving {}: {}", shell.store_file->string(), saved.error().message);
  }
}

}  // namespace orvix_desktop
