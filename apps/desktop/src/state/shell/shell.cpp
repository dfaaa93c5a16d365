/*
 * Looks up the application's one Shell and handles the texts of its notices.
 */
#include "apps/desktop/src/state/shell/shell.h"

#include "platform/kit/app/app.h"

#include <fmt/format.h>

namespace orvix_desktop::shell {

kit::Entity<Shell> global_shell(kit::App& app) { return app.global<GlobalShell>().shell; }

std::string cannot_write_folder_text(const std::filesystem::path& folder,
                                     std::string_view reason) {
  return fmt::format("Orvix can't write to {}: {}", folder.string(), reason);
}

// Does not notify, so the caller must call `cx.notify()` for the views to redraw.
void dismiss_notices(Shell& shell) {
  shell.notice_text.clear();
  shell.store_notice.clear();
}

}  // namespace orvix_desktop::shell
