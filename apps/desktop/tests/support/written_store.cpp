/*
 * Lets a test see the store file only after the pending saves have been flushed through the app's
 * global Shell.
 */
#include "apps/desktop/tests/support/written_store.h"

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/store_saves.h"
#include "core/store/store_file.h"

#include <chrono>

namespace desktop_test {

void wait_for_store_writes(kit::App& app) {
  // An app without a Shell has no saves to wait for.
  if (!app.has_global<orvix_desktop::shell::GlobalShell>()) return;
  app.update(orvix_desktop::shell::global_shell(app),
             [](orvix_desktop::shell::Shell& s, kit::Context<orvix_desktop::shell::Shell>&) {
               orvix_desktop::shell::flush_store_saves(s);
             });
}

std::optional<orvix_core::store::Store> written_store(kit::App& app,
                                                      const std::filesystem::path& file) {
  // The flush must come before the check for the file, since a pending save may be what creates
  // it.
  wait_for_store_writes(app);
  if (!std::filesystem::exists(file)) return std::nullopt;
  return orvix_core::store::load_store_from(file, std::chrono::system_clock::now()).store;
}

}  // namespace desktop_test
