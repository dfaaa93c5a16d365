#include "platform/linux/credentials/secret_service_credential_store.h"

#include "platform/linux/tests/keyring_session.h"
#include "platform/linux/tests/private_keyring.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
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
      ::testing::ExitedWithCode(0), "");
}

// The keyring's password prompter, as the test's own on the keyring's bus: it counts what the
// keyring asks of it and refuses each (the user closed the prompt).
class RefusingPrompter {
 public:
  explicit RefusingPrompter(const std::string& address) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_ == nullptr) return;
    g_dbus_connection_add_filter(bus_, &RefusingPrompter::filter, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.gnome.keyring.SystemPrompter", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    owned_ = result == 1;  // the primary owner
  }
  ~RefusingPrompter() {
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }
  [[nodiscard]] bool owned() const { return owned_; }
  [[nodiscard]] int asked() const { return asked_.load(); }

 private:
  static GDBusMessage* filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                              gpointer self) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      return message;
    }
    static_cast<RefusingPrompter*>(self)->asked_.fetch_add(1);
    GDBusMessage* refusal = g_dbus_message_new_method_error_literal(
        message, "org.freedesktop.DBus.Error.AccessDenied", "the prompt was closed");
    g_dbus_connection_send_message(bus, refusal, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(refusal);
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* bus_ = nullptr;
  bool owned_ = false;
  std::atomic<int> asked_{0};
};

// What a read of a locked keyring did: 0 when it behaved as `stored` says it should, or the
// step that went wrong.
int read_of_a_locked_keyring(bool stored) {
  testing_support::PrivateKeyring keyring;
  if (keyring.address().empty()) return 10;
  setenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().c_str(), 1);
  RefusingPrompter prompter(keyring.address());
  if (!prompter.owned()) return 11;
  SecretServiceCredentialStore store;
  const std::string kept = "com.orvixcall.test/locked/kept";
  if (!store.write(kept, "session-token")) return 12;
  const auto unlocked = store.read(kept);
  if (!unlocked || *unlocked != "session-token") return 13;
  if (!keyring.lock_default_collection()) return 14;
  if (prompter.asked() != 0) return 15;

  const auto read = store.read(stored ? kept : "com.orvixcall.test/locked/never-stored");
  if (stored) {
    // The lookup asked for the collection to be unlocked, as it did before any search: the
    // keyring went to its prompter. What a refused prompt reads as is libsecret's to say.
    if (prompter.asked() == 0) return 1;
  } else {
    // Nothing of that target, locked or not: no prompt for a collection that cannot help.
    if (prompter.asked() != 0) return 2;
    if (!read || read->has_value()) return 3;
  }
  return 0;
}

// A keyring locked since the credential was saved still holds it: a read must go on to unlock
// the collection, not take its locked item for no item at all. A target that nothing holds
// answers "nothing stored" without a prompt. In a fresh child process each, on a keyring of the
// case's own (locking the run's shared keyring would fail the keyring tests beside it).
TEST(SecretServiceCredentialStoreDeathTest, ALockedKeyringIsAskedToUnlockOnlyWhenItHoldsTheTarget) {
  if (!testing_support::in_test_keyring_session())
    GTEST_SKIP() << testing_support::kNoKeyringMessage;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "not stored");
    EXPECT_EXIT(std::exit(read_of_a_locked_keyring(stored)), ::testing::ExitedWithCode(0), "");
  }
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

// The search before a read's lookup only spares the lookup's session when nothing is stored: a
// search that fails leaves the answer to the lookup, which finds what is there and what is not.
TEST(SecretServiceCredentialStore, AFailedSearchLeavesTheAnswerToTheLookup) {
  if (!testing_support::in_test_keyring_session())
    GTEST_SKIP() << testing_support::kNoKeyringMessage;
  const std::string stored = "com.orvixcall.test/failed-search/" + std::to_string(::getpid());
  SecretServiceCredentialStore writer;
  ASSERT_TRUE(writer.write(stored, "kept-token"));
  const auto searches = std::make_shared<std::atomic<int>>(0);
  SecretServiceCredentialStore store(
      {.nothing_stored = [searches](const std::string&) -> std::expected<bool, CredentialError> {
        searches->fetch_add(1);
        return std::unexpected(
            CredentialError{CredentialError::Kind::Failed, "the keyring failed: no search"});
      }});
  struct Row {
    std::string target;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {stored, "kept-token"},
      {stored + "/never-stored", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const auto read = store.read(row.target);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, row.expected);
  }
  EXPECT_EQ(searches->load(), 2) << "the search was not asked";
  (void)writer.remove(stored);
}

}  // namespace
}  // namespace orvix_linux::credentials
