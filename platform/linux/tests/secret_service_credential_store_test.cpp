#include "platform/linux/credentials/secret_service_credential_store.h"

#include "platform/linux/tests/keyring_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace orvix_linux::credentials {
namespace {

// With no session bus to ask, each operation fails as Unavailable; nothing pretends to
// have stored or removed a secret. Runs in a fresh child process, so that no bus
// connection cached by an earlier test is reused.
TEST(SecretServiceCredentialStoreDeathTest, NoKeyringFailsEveryOperation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvix-test-bus", 1);
        SecretServiceCredentialStore store;
        const std::string target = "com.orvixcall.test/no-keyring";
        auto read = store.read(target);
        auto written = store.write(target, "secret");
        auto removed = store.remove(target);
        const auto unavailable = [](const CredentialError& e) {
          return e.kind == CredentialError::Kind::Unavailable && !e.message.empty();
        };
        const bool ok = !read && unavailable(read.error()) && !written &&
                        unavailable(written.error()) && !removed && unavailable(removed.error());
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SecretServiceCredentialStore, RefusesToBlockTheUiThread) {
  SecretServiceCredentialStore on_this_thread({.ui_thread = std::this_thread::get_id()});
  const std::string target = "com.orvixcall.test/ui-thread";
  auto read = on_this_thread.read(target);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, CredentialError::Kind::WrongThread);
  EXPECT_FALSE(on_this_thread.write(target, "x").has_value());
  EXPECT_FALSE(on_this_thread.remove(target).has_value());
}

TEST(SecretServiceCredentialStore, WorkerThreadOfTheUiGuardedStoreReachesTheKeyring) {
  if (!testing_support::in_test_keyring_session())
    GTEST_SKIP() << testing_support::kNoKeyringMessage;
  SecretServiceCredentialStore store({.ui_thread = std::this_thread::get_id()});
  const std::string target = "com.orvixcall.test/worker/" + std::to_string(::getpid());
  std::optional<std::string> seen;
  std::thread worker([&] {
    if (store.write(target, "from-worker")) seen = store.read(target).value_or(std::nullopt);
    (void)store.remove(target);
  });
  worker.join();
  EXPECT_EQ(seen, "from-worker");
}

}  // namespace
}  // namespace orvix_linux::credentials
