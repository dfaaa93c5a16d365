// The store read off the main thread: the first window comes up before it, nothing writes over
// the file before it has been read, and what this run changed meanwhile is kept. A file that
// could not be read is read again, and its notice ends once it can be.

#include "apps/desktop/src/state/shell/store_loading.h"
#include "apps/desktop/src/state/shell/quit.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "apps/desktop/tests/support/written_store.h"
#include "core/store/store_file.h"

#include <unistd.h>

namespace orvix_desktop::testing {
namespace {

using ::testing::ElementsAre;

class StoreLoading : public ShellFixture {
 protected:
  // The file as it is now, without waiting for the writer.
  orvix_core::store::Store on_disk() {
    return orvix_core::store::load_store_from(store_file, std::chrono::system_clock::now()).store;
  }
  static orvix_core::store::Store saved_store() {
    orvix_core::store::Store saved;
    saved.name = "Saved Ann";
    saved.summaries.instructions = "Bullet points.";
    orvix_core::store::HistoryItem past;
    past.room_id = "r-old";
    past.started = 100;
    past.ended_ms = 100'000;
    saved.history.push_back(past);
    return saved;
  }
  // A change made in this run, saved at once as every change is.
  void change_in_this_run() {
    app.update(shell::global_shell(app), [](shell::Shell& s, kit::Context<shell::Shell>&) {
      s.store.call.hold_to_talk = true;
      shell::save_store(s);
    });
  }
  void start() {
    app::set_up_app(app, app::Launch{.session = {.name = "ann", .token = "t"}, .urls = urls},
                    app::SetUpDeps{.hooks = recording_hooks(), .store_file = store_file});
  }
};

TEST_F(StoreLoading, TheWindowComesFirstAndChangesMeanwhileWaitForTheRead) {
  ASSERT_TRUE(orvix_core::store::save_store_to(saved_store(), store_file));
  start();
  // Set-up has returned; the read has not run yet.
  EXPECT_THAT(window_titles(), ElementsAre("Orvix"));
  EXPECT_TRUE(shell().store_loading);
  EXPECT_EQ(account_refreshes, 0) << "the account waits for the saved rooms";
  change_in_this_run();
  desktop_test::wait_for_store_writes(app);
  EXPECT_EQ(on_disk(), saved_store()) << "nothing replaces the file before it has been read";

  settle();
  EXPECT_FALSE(shell().store_loading);
  EXPECT_EQ(account_refreshes, 1);
  EXPECT_EQ(shell().session.name, "Saved Ann");
  const orvix_core::store::Store written = on_disk();
  EXPECT_EQ(written.name, "Saved Ann");
  EXPECT_EQ(written.summaries.instructions, "Bullet points.");
  ASSERT_EQ(written.history.size(), 1u);
  EXPECT_TRUE(written.call.hold_to_talk) << "this run's change, saved once the file was read";
  EXPECT_EQ(written, shell().store);
}

// A save waiting for the read at quit is made once the read is done, before the program ends.
TEST_F(StoreLoading, QuitDuringTheReadLosesNothing) {
  ASSERT_TRUE(orvix_core::store::save_store_to(saved_store(), store_file));
  start();
  change_in_this_run();
  app.quit();
  app.flush_effects();  // the quit observer, and nothing else of the test's own
  const orvix_core::store::Store written = on_disk();
  EXPECT_TRUE(written.call.hold_to_talk);
  EXPECT_EQ(written.name, "Saved Ann");
}

// The file could not be read at start; it can later (its permissions mended, say): the notice
// ends, the file's contents come in and saves reach it again.
TEST_F(StoreLoading, AFileReadableAgainEndsItsNotice) {
  std::filesystem::create_symlink(store_file.filename(), store_file);  // ELOOP, even as root
  start();
  settle();
  ASSERT_TRUE(shell().store_notice.starts_with(shell::kCouldNotReadStoreText))
      << shell().store_notice;
  change_in_this_run();
  settle();
  executor.advance(shell::kStoreReadRetry);
  settle();
  EXPECT_TRUE(shell().store_notice.starts_with(shell::kCouldNotReadStoreText))
      << "still unreadable";
  EXPECT_TRUE(std::filesystem::is_symlink(store_file)) << "and never written over";

  std::filesystem::remove(store_file);
  ASSERT_TRUE(orvix_core::store::save_store_to(saved_store(), store_file));
  executor.advance(shell::kStoreReadRetry);
  settle();
  EXPECT_EQ(shell().store_notice, "");
  EXPECT_EQ(shell().store.name, "Saved Ann");
  const orvix_core::store::Store written = on_disk();
  EXPECT_TRUE(written.call.hold_to_talk);
  EXPECT_EQ(written.history.size(), 1u);

  executor.advance(shell::kStoreReadRetry * 3);
  settle();
  EXPECT_EQ(executor.pending_timers(), 0u) << "read, so no longer read again";
}

}  // namespace
}  // namespace orvix_desktop::testing
