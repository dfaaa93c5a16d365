// A "custom" key is kept with its address: after the address changes, it is not sent to the new
// host, and the card tells the user to save it again, naming the address it was saved for.
#include "apps/desktop/src/state/summaries/key_mismatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "platform/linux/testing/in_memory_credential_store.h"

namespace orvix_desktop::summaries {
namespace {

using Kind = KeyState::Kind;

TEST(KeyMismatch, OnlyACustomKeySavedForAnotherAddressIsAMismatch) {
  struct Case {
    const char* name;
    std::string provider;
    KeyState state;
    std::string base_url;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"same origin, another path",
       "custom",
       {Kind::StoredFor, "https://llm.one.test"},
       "https://llm.one.test/v1",
       std::nullopt},
      {"another host",
       "custom",
       {Kind::StoredFor, "https://llm.one.test"},
       "https://llm.two.test/v1",
       "The key is for https://llm.one.test: save it again to use it at this address."},
      {"another port",
       "custom",
       {Kind::StoredFor, "http://127.0.0.1:11434"},
       "http://127.0.0.1:8080/v1",
       "The key is for http://127.0.0.1:11434: save it again to use it at this address."},
      {"an address that does not parse",
       "custom",
       {Kind::StoredFor, "https://llm.one.test"},
       "not an address",
       "The key is for https://llm.one.test: save it again to use it at this address."},
      {"saved without an address",
       "custom",
       {Kind::Stored, ""},
       "https://llm.one.test/v1",
       "Save the key again to use it at this address."},
      {"no key", "custom", {}, "https://llm.two.test/v1", std::nullopt},
      {"a provider of the catalogue",
       "openai",
       {Kind::Stored, ""},
       "https://api.openai.com/v1",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto mismatch = key_mismatch(c.provider, c.state, c.base_url);
    EXPECT_EQ(mismatch.has_value(), c.text.has_value()) << c.name;
    if (mismatch && c.text) EXPECT_EQ(key_mismatch_text(*mismatch), *c.text) << c.name;
  }
}

TEST(KeyMismatch, AKeyForTheOldAddressIsFoundButNotSentToTheNewOne) {
  orvix_linux::credentials::InMemoryCredentialStore keys;
  const std::string old_origin = "https://llm.one.test";
  // The custom key is kept under one target, with the address it was saved for.
  ASSERT_TRUE(keys.write(credentials::llm_credential_target("custom", ""),
                         credentials::provider_key_value("custom", old_origin, "sk-custom")));
  EXPECT_EQ(load_provider_key(keys, "custom", "https://llm.one.test/v1"), "sk-custom");

  // The address changes: no key goes to the new host, and the stored key is still there to say
  // which address it was for.
  EXPECT_EQ(load_provider_key(keys, "custom", "https://llm.two.test/v1"), std::nullopt);
  const auto stored = credentials::read_llm_credential(keys, "custom", "");
  ASSERT_TRUE(stored && *stored);
  const KeyState state{Kind::StoredFor, *(*stored)->address};
  const auto mismatch = key_mismatch("custom", state, "https://llm.two.test/v1");
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(key_mismatch_text(*mismatch),
            "The key is for https://llm.one.test: save it again to use it at this address.");
}

}  // namespace
}  // namespace orvix_desktop::summaries
