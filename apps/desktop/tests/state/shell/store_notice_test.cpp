// The notice about the store: set by set-up and by a failed save, it outlives the account
// refreshes and the other notices, goes when a save succeeds again, and goes when dismissed.

#include <gtest/gtest.h>

#include <fstream>

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/account/account_upkeep.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"
#include "core/store/store_lock.h"

namespace orvix_desktop::testing {
namespace {

using orvix_core::store::Principal;

class StoreNotice : public AccountFixture {
 protected:
  // Set-up without a token sends nothing; the session then gets one, so that the account
  // answers handed in below are taken as the current session's.
  void start() {
    set_up_account(shell::Session{
        .server = "http://127.0.0.1:9", .name = "Ann", .name_from_command_line = true});
    with_shell([](shell::Shell& s, auto&) { s.session.token = "t1"; });
  }
  template <class F>
  void with_shell(F&& fn) {
    app.update(shell::global_shell(app),
               [&](shell::Shell& s, kit::Context<shell::Shell>& cx) { fn(s, cx); });
    settle();
  }
  // What the account refresh does with an answer, as at start and whenever home is activated.
  void account_answers() {
    with_shell([](shell::Shell& s, auto& cx) {
      account::on_account_fetched(s, cx, {"t1", s.store.rooms_revision, ++s.request_seq},
                                  std::pair(Principal{.id = "u1", .name = "Ann", .kind = "user"},
                                            std::vector<orvix_core::store::SavedRoom>{}));
    });
  }
  void account_fails() {
    with_shell([](shell::Shell& s, auto& cx) {
      account::on_account_fetched(
          s, cx, {"t1", 0, ++s.request_seq},
          std::unexpected(account::AccountFailure{false, "Can't reach Orvix"}));
    });
  }
  // The notice set-up gave stays through refreshes and a failed one, and goes when dismissed.
  void expect_set_up_notice_stays(const std::string& starts_with) {
    ASSERT_TRUE(shell().store_notice.starts_with(starts_with)) << shell().store_notice;
    const std::string notice = shell().store_notice;
    account_answers();
    account_answers();
    EXPECT_EQ(shell().store_notice, notice) << "an account refresh is no reason to drop it";
    account_fails();
    EXPECT_EQ(shell().store_notice, notice);
    EXPECT_EQ(shell().notice_text, "Can't reach Orvix") << "shown beside it, not over it";

    with_shell([](shell::Shell& s, auto&) { shell::dismiss_notices(s); });
    EXPECT_EQ(shell().store_notice, "") << "the person dismissed it";
    account_answers();
    EXPECT_EQ(shell().store_notice, "");
  }
};

TEST_F(StoreNotice, UnreadableStoreNoticeOutlivesRefreshesAndOtherNotices) {
  std::filesystem::create_symlink(store_file.filename(), store_file);  // ELOOP, even as root
  start();
  expect_set_up_notice_stays(shell::kCouldNotReadStoreText);
}

TEST_F(StoreNotice, InUseNoticeOutlivesRefreshesAndOtherNotices) {
  auto held = orvix_core::store::StoreLock::acquire(store_file);
  ASSERT_TRUE(held);
  start();
  expect_set_up_notice_stays(shell::kStoreInUseText);
}

TEST_F(StoreNotice, AFolderThatCannotBeWrittenSaysSoAndNotThatOrvixRuns) {
  std::ofstream(folder / "blocked") << "";  // a file where the data folder should be
  store_file = folder / "blocked" / "data" / "local.json";
  start();
  EXPECT_EQ(shell().store_notice,
            "Orvix can't write to " + (folder / "blocked" / "data").string() + ": not a directory");
  EXPECT_FALSE(shell().store_file) << "nothing is saved there";
}

TEST_F(StoreNotice, FailedSaveStaysUntilASaveSucceeds) {
  start();
  // A file where the folder should be: every save fails, as on a full or broken disk.
  const std::filesystem::path blocked = folder / "blocked";
  std::ofstream(blocked) << "";
  with_shell([&](shell::Shell& s, auto&) { s.store_file = blocked / "local.json"; });

  account_answers();
  ASSERT_TRUE(shell().store_notice.starts_with(shell::kCouldNotSaveChangesText))
      << shell().store_notice;
  account_answers();
  account_fails();
  EXPECT_TRUE(shell().store_notice.starts_with(shell::kCouldNotSaveChangesText))
      << "the refresh that saved and failed must not clear it";

  std::filesystem::remove(blocked);
  account_answers();
  EXPECT_EQ(shell().store_notice, "") << "saved again: the cause is gone";
  EXPECT_TRUE(std::filesystem::exists(blocked / "local.json"));
}

}  // namespace
}  // namespace orvix_desktop::testing
