// The rules every credential store keeps, run against the in-memory store and against
// the real Secret Service store on the test keyring.

#include "platform/linux/credentials/secret_service_credential_store.h"
#include "platform/linux/testing/in_memory_credential_store.h"
#include "platform/linux/tests/keyring_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace orvix_linux::credentials {
namespace {

// make runs in SetUp, once per test, so no test inherits another's store object. needs_keyring is
// looked at before make, so outside the test keyring session the real store is never built.
struct Backend {
  const char* name;
  std::function<std::unique_ptr<CredentialStore>()> make;
  bool needs_keyring;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Backend& c, std::ostream* out) { *out << c.name; }

class CredentialStoreContract : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().needs_keyring && !testing_support::in_test_keyring_session()) {
      // The skip returns from SetUp at once: store_ stays null and the test body does not run, but
      // TearDown still does.
      GTEST_SKIP() << testing_support::kNoKeyringMessage;
    }
    store_ = GetParam().make();
    // Targets unique to this test and process, removed again at the end.
    prefix_ = "com.orvixcall.test/" + std::string(GetParam().name) + "/" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + "/" +
              std::to_string(::getpid()) + "/";
  }
  void TearDown() override {
    if (!store_) return;
    // Only the suffixes "a" and "b" are cleaned up. A test that writes under a third suffix must
    // add it here, or its secret stays in the keyring.
    for (const char* suffix : {"a", "b"}) (void)store_->remove(prefix_ + suffix);
  }

  std::string target(const char* suffix) const { return prefix_ + suffix; }

  std::unique_ptr<CredentialStore> store_;
  std::string prefix_;
};

TEST_P(CredentialStoreContract, NothingStoredReadsAsNone) {
  auto read = store_->read(target("a"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // Two layers: the outer result says the store could be asked, the inner optional that it holds
  // nothing. A missing entry is not an error.
  EXPECT_FALSE(read->has_value());
}

TEST_P(CredentialStoreContract, WriteReplaceAndRemove) {
  ASSERT_TRUE(store_->write(target("a"), "first").has_value());
  ASSERT_TRUE(store_->write(target("b"), "other").has_value());
  // Writing "b" between the two writes to "a" shows that a replacement touches its own target and
  // no other.
  ASSERT_TRUE(store_->write(target("a"), "second").has_value());
  EXPECT_EQ(store_->read(target("a")).value(), "second");
  EXPECT_EQ(store_->read(target("b")).value(), "other");

  ASSERT_TRUE(store_->remove(target("a")).has_value());
  EXPECT_EQ(store_->read(target("a")).value(), std::nullopt);
  EXPECT_EQ(store_->read(target("b")).value(), "other");
}

TEST_P(CredentialStoreContract, RemovingWhatIsNotStoredSucceeds) {
  EXPECT_TRUE(store_->remove(target("a")).has_value());
  EXPECT_TRUE(store_->remove(target("a")).has_value());
}

TEST_P(CredentialStoreContract, SecretsKeepEveryByte) {
  // A custom provider's value: address, a line feed, a key; plus text beyond ASCII.
  const std::string secret = "https://llm.example\nsk-ä€🎙 \t key";
  ASSERT_TRUE(store_->write(target("a"), secret).has_value());
  EXPECT_EQ(store_->read(target("a")).value(), secret);
}

TEST_P(CredentialStoreContract, EmptySecretReadsAsNone) {
  // The write succeeds and so does the read, but without a value, so a caller cannot tell an empty
  // secret from one never stored.
  ASSERT_TRUE(store_->write(target("a"), "").has_value());
  EXPECT_EQ(store_->read(target("a")).value(), std::nullopt);
}

TEST_P(CredentialStoreContract, SecretThatIsNotUtf8ReadsAsNone) {
  // The byte 0xff occurs in no UTF-8 text. The store takes it on write and gives none on read,
  // rather than an error.
  ASSERT_TRUE(store_->write(target("a"), "tok\xff").has_value());
  EXPECT_EQ(store_->read(target("a")).value(), std::nullopt);
}

// Each test runs once per backend. The last argument names the instance after the backend;
// GoogleTest accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(
    Backends, CredentialStoreContract,
    testing::Values(Backend{"in_memory", [] { return std::make_unique<InMemoryCredentialStore>(); },
                            false},
                    Backend{"secret_service",
                            [] { return std::make_unique<SecretServiceCredentialStore>(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvix_linux::credentials
