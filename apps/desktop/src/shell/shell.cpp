/*
 * Gives access to the one global Shell, saves its store and words the notices about failed writes.
 * save_store both returns the error and leaves it in store_notice, so callers may ignore the
 * result.
 */
#include "apps/desktop/src/shell/shell.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "core/store/store_file.h"
#include "platform/kit/app.h"

#include <fmt/format.h>

namespace orvix_desktop {

kit::Entity<Shell> global_shell(kit::App& app) { return app.global<GlobalShell>().shell; }

std::expected<void, orvix_core::store::FileError> save_store(Shell& shell) {
  // Without a file the store lives in memory alone, and that counts as success.
  if (!shell.store_file) return {};
  auto saved = orvix_core::store::save_store_to(shell.store, *shell.store_file);
  if (!saved) {
    logging::logger("orvix_desktop::store")
        ->warn("saving {}: {}", shell.store_file->string(), saved.error().message);
    shell.store_notice = kCouldNotSaveChangesText + saved.error().message;
  } else if (shell.store_notice.starts_with(kCouldNotSaveChangesText)) {
    // A good save withdraws just the notice of an earlier failed save, known by its prefix; other
    // store notices stay.
    shell.store_notice.clear();
  }
  return saved;
}

std::string cannot_write_folder_text(const std::filesystem::path& folder,
                                     std::string_view reason) {
  return fmt::format("Orvix can't write to {}: {}", folder.string(), reason);
}

void dismiss_notices(Shell& shell) {
  shell.notice_text.clear();
  shell.store_notice.clear();
}

}  // namespace orvix_desktop
