// Saving the Shell's store off the main thread.
//
// Usage:
//   set-up, once the Shell is an entity:  install_store_saves(app, shell);
//   inside an update, after a change:     save_store(shell);         (shell.h)
//   at quit:                              flush_store_saves(shell);
//
// save_store copies the store into an immutable snapshot and hands it to the Shell's
// `StoreWriter` (core/store/store_writer.h), which serialises and writes it on its own thread;
// a burst of saves writes the newest only. Each outcome comes back to the main thread as a
// queued message, guarded by a weak handle of the Shell, and is applied there in an update:
// a failure sets the store notice "Your changes could not be saved: ...", a success ends it.
// Main thread only.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/entity.h"

namespace kit {
class App;
}

namespace orvix_desktop::shell {

// Lets the writer's outcomes reach `shell`'s notices.
void install_store_saves(kit::App& app, const kit::Entity<Shell>& shell);

// Applies one outcome of the writer (an update of the Shell; the caller notifies).
void apply_save_outcome(Shell& shell, const orvix_core::store::StoreWriter::Outcome& outcome);

// Waits until every snapshot handed over so far is written or has failed. Blocks the main
// thread on the disk: for quitting only.
void flush_store_saves(Shell& shell);

}  // namespace orvix_desktop::shell
