/*
 * Checks how secrets are addressed in the credential store and how a stored provider value is read
 * back. Session targets are built from a normalised server origin and an optional data folder
 * taken from the environment, so the fixture clears those variables around each test. Provider
 * keys are written to an in-memory store under a target made from provider and address, then
 * looked up by the same pair. A table covers the text form of the stored value by itself.
 */
#include "apps/desktop/src/services/credentials/credential_targets.h"

#include "core/http/origins.h"
#include "platform/linux/credentials/credential_target.h"
#include "platform/linux/testing/in_memory_credential_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvix_desktop::credentials {
namespace {

using orvix_linux::credentials::hex_encode;
using orvix_linux::credentials::InMemoryCredentialStore;

class CredentialTargets : public testing::Test {
 protected:
  // An override inherited from the calling shell would add a folder part to the targets and break
  // the comparisons that expect none.
  void SetUp() override {
    unsetenv("ORVIX_DATA_DIR");
    unsetenv("YANTCALL_DATA_DIR");
  }
  // Variables set by a test stay in the process, so they are cleared again for whatever runs next.
  void TearDown() override { SetUp(); }
};

TEST_F(CredentialTargets, SessionTargetTrimsAndMapsAliasesToOneEntry) {
  const std::string canonical(
      orvix_core::http::normalize_server_origin(orvix_core::http::kDefaultPrimaryOrigin));
  const std::string expected = "com.orvixcall.session/" + hex_encode(canonical) + "/";
  EXPECT_EQ(session_credential_target(orvix_core::http::kDefaultPrimaryOrigin), expected);
  EXPECT_EQ(session_credential_target(std::string(orvix_core::http::kDefaultPrimaryOrigin) + "//"),
            expected);
  // Both default origins must give one target, or a session saved through one would not be found
  // through the other.
  EXPECT_EQ(session_credential_target(orvix_core::http::kDefaultReserveOrigin), expected);
  EXPECT_EQ(session_credential_target(canonical + "/"), expected);

  EXPECT_EQ(session_credential_target("http://127.0.0.1:8080/"),
            "com.orvixcall.session/" + hex_encode("http://127.0.0.1:8080") + "/");
}

TEST_F(CredentialTargets, DataFolderOverrideSeparatesSecrets) {
  const std::string shared = session_credential_target("https://own.test");
  setenv("YANTCALL_DATA_DIR", "/old", 1);
  const std::string legacy = session_credential_target("https://own.test");
  // Both variables are set from here on, and ORVIX_DATA_DIR must win.
  setenv("ORVIX_DATA_DIR", "/new", 1);
  const std::string own = session_credential_target("https://own.test");
  // The last part is the folder in hex, byte by byte: /old is 2f 6f 6c 64.
  EXPECT_EQ(legacy, "com.orvixcall.session/" + hex_encode("https://own.test") + "/2f6f6c64");
  EXPECT_EQ(own, "com.orvixcall.session/" + hex_encode("https://own.test") + "/2f6e6577");
  EXPECT_NE(shared, own);
}

TEST_F(CredentialTargets, ProviderKeyIsFoundOnlyForItsAddress) {
  InMemoryCredentialStore store;
  ASSERT_TRUE(store
                  .write(llm_credential_target("openai", "https://api.openai.example"),
                         provider_key_value("openai", "https://api.openai.example", "sk-1"))
                  .has_value());
  EXPECT_EQ(read_llm_credential(store, "openai", "https://api.openai.example").value(),
            (ProviderKey{"sk-1", std::nullopt}));
  // The outer value is present and the inner one empty: a key that is not there is a normal
  // answer, not a store error.
  EXPECT_EQ(read_llm_credential(store, "openai", "https://elsewhere.example").value(),
            std::nullopt);
  EXPECT_EQ(read_llm_credential(store, "anthropic", "https://api.openai.example").value(),
            std::nullopt);

  ASSERT_TRUE(store
                  .write(llm_credential_target("custom", "http://127.0.0.1:11434"),
                         provider_key_value("custom", "http://127.0.0.1:11434", "k"))
                  .has_value());
  // For custom the address comes back with the key; for openai above its place is nullopt.
  EXPECT_EQ(read_llm_credential(store, "custom", "http://127.0.0.1:11434").value(),
            (ProviderKey{"k", "http://127.0.0.1:11434"}));
}

TEST_F(CredentialTargets, KeyStoreFailureReachesTheCaller) {
  InMemoryCredentialStore store;
  store.fail_with(orvix_linux::credentials::CredentialError{
      orvix_linux::credentials::CredentialError::Kind::Unavailable, "no keyring"});
  // Here the outer value is missing, which lets a caller tell a broken store from an absent key.
  EXPECT_FALSE(read_llm_credential(store, "openai", "https://a").has_value());
}

struct StoredCase {
  const char* name;
  std::string stored;
  std::optional<ProviderKey> expected;
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

class StoredProviderValue : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredProviderValue, SplitsAtTheFirstLineFeed) {
  EXPECT_EQ(parse_provider_key(GetParam().stored), GetParam().expected);
}

// Text before the first line feed is the address and the rest is the key, so later line feeds stay
// in the key. Without a line feed the whole text is the key. An empty address is accepted, an
// empty key is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredProviderValue,
    testing::Values(StoredCase{"key_alone", "sk-1", ProviderKey{"sk-1", std::nullopt}},
                    StoredCase{"address_and_key", "https://a\nk", ProviderKey{"k", "https://a"}},
                    StoredCase{"empty_address", "\nk", ProviderKey{"k", ""}},
                    StoredCase{"key_with_line_feeds", "https://a\nk\nl",
                               ProviderKey{"k\nl", "https://a"}},
                    StoredCase{"address_without_key", "https://a\n", std::nullopt},
                    StoredCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvix_desktop::credentials
