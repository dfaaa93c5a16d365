// Reading "local.json" off the main thread, with the first window up.
//
// Usage (set-up, once the Shell is an entity):
//   start_store_read(app, shell, {.file = path, .may_save = locked, .then = start_steps});
//
// Set-up makes the Shell on the defaults; the read runs on a background thread of the kit
// executor and its result comes back as a queued message, applied in an update of the Shell
// (apply_read_store). Until then `store_loading` is set (the home window says it is loading)
// and, when this program may write the file, saves wait in `save_held`: nothing may replace
// the file before it has been read. On arrival the read store takes this run's changes
// (merge_loaded_store), saves go to the file from then on, and a held save is made.
//
// A file that cannot be read at all (no permission, an I/O error) gives the store notice
// kCouldNotReadStoreText; the file is read again every kStoreReadRetry, and the read that
// succeeds ends the notice and lets saves through. `then` runs once, after the first read
// ended either way: the start steps that need the saved name and rooms.
// Main thread only.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "core/store/store_file.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/entity.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace kit {
class App;
}

namespace orvix_desktop::shell {

inline constexpr std::chrono::seconds kStoreReadRetry{10};

struct StoreRead {
  std::filesystem::path file;
  // This program holds the data folder: the file is saved to once read.
  bool may_save = false;
  std::function<void(Shell&, kit::Context<Shell>&)> then;
};

// Marks the Shell loading and starts the read; the task belongs to the Shell (`store_read`).
void start_store_read(kit::App& app, const kit::Entity<Shell>& shell, StoreRead read);

// Applies one read of `file` to the Shell. True when the file is to be read again later.
[[nodiscard]] bool apply_read_store(Shell& shell, orvix_core::store::LoadedStore loaded,
                                    const std::filesystem::path& file, bool may_save);

}  // namespace orvix_desktop::shell
