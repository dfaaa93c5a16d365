#include "apps/desktop/src/state/shell/store_saves.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"

#include <memory>
#include <utility>

namespace orvix_desktop::shell {
namespace {

void log_failure(const std::filesystem::path& path, const orvix_core::store::FileError& error) {
  logging::logger(logging::Target::Store)->warn("saving {}: {}", path.string(), error.message);
}

}  // namespace

void save_store(Shell& shell) {
  if (!shell.store_file) {
    // Written once the file has been read: a save now would replace it with this run's store.
    if (shell.store_file_to_read) shell.save_held = true;
    return;
  }
  if (!shell.store_writer || shell.store_writer->path() != *shell.store_file) {
    auto sink = shell.on_store_saved;
    if (!sink) {
      // A Shell not made by set-up (tests of single steps): failures are logged only.
      sink = [path = *shell.store_file](orvix_core::store::StoreWriter::Outcome outcome) {
        if (!outcome.result) log_failure(path, outcome.result.error());
      };
    }
    // A writer of an earlier path writes what it holds, then goes.
    shell.store_writer =
        std::make_unique<orvix_core::store::StoreWriter>(*shell.store_file, std::move(sink));
  }
  // The copy is the only part on this thread; serialising and the disk are the writer's.
  shell.store_writer->save(std::make_shared<const orvix_core::store::Store>(shell.store));
  // While quitting the process may end right after this update (an ended call's record comes
  // in after the quit observer): the main thread waits for the disk then.
  if (shell.quitting) shell.store_writer->flush();
}

void install_store_saves(kit::App& app, const kit::Entity<Shell>& shell) {
  app.update(shell, [&app](Shell& s, kit::Context<Shell>& cx) {
    s.on_store_saved = [&app, &executor = app.executor(),
                        weak = cx.weak_entity()](orvix_core::store::StoreWriter::Outcome outcome) {
      // The writer's thread: only the queued message crosses to the main thread.
      executor.post([&app, weak, outcome = std::move(outcome)] {
        (void)app.update_weak(weak, [&outcome](Shell& s, kit::Context<Shell>& cx) {
          apply_save_outcome(s, outcome);
          cx.notify();
        });
      });
    };
  });
}

void apply_save_outcome(Shell& shell, const orvix_core::store::StoreWriter::Outcome& outcome) {
  if (!outcome.result) {
    if (shell.store_writer) log_failure(shell.store_writer->path(), outcome.result.error());
    shell.store_notice = kCouldNotSaveChangesText + outcome.result.error().message;
  } else if (shell.store_notice.starts_with(kCouldNotSaveChangesText)) {
    shell.store_notice.clear();
  }
}

void flush_store_saves(Shell& shell) {
  if (shell.store_writer) shell.store_writer->flush();
}

}  // namespace orvix_desktop::shell
