// The providers' set-up in the settings window, without drawing it: keys in the keyring bound
// to their address, connecting and disconnecting, the add-model form, model lists, tests and
// the choices of a model set-up, against recorded provider requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/windows/settings/provider_models.h"
#include "apps/desktop/src/windows/settings/provider_setup.h"
#include "apps/desktop/tests/windows/settings/provider_setup_fixture.h"

namespace orvix_desktop::settings::testing {
namespace {

namespace store = orvix_core::store;
using orvix_core::summarize::ListedModel;
using orvix_core::summarize::LlmError;
using text_input::TextInputEvent;
using Kind = summaries::KeyState::Kind;

class ProviderSetup : public ProviderSetupFixture {
 protected:
  const store::SummarySettings& summaries() { return store().summaries; }
  std::string field_text(const kit::Entity<text_input::TextInput>& field) {
    return app.read(field).text();
  }
};

TEST_F(ProviderSetup, AKeyIsSavedMaskedToTheKeyringAndOnlyForItsAddress) {
  connect({{"openai", "", {{7, "gpt-5", std::nullopt}}}, {"custom", "", {}}});
  open();
  auto openai = key_field("openai");
  EXPECT_TRUE(app.read(openai).masked);
  EXPECT_EQ(app.read(openai).max_chars, 400u);

  // Blank: nothing is written, nothing is said.
  type(openai, "   ");
  with_view([&](Settings& v, SettingsCx& cx) { save_provider_key(v, row("openai"), cx); });
  EXPECT_EQ(keys->size(), 0u);
  EXPECT_FALSE(view().key_error);

  // Enter saves the trimmed key; the field empties and what was listed without it is forgotten.
  with_view([&](Settings& v, SettingsCx& cx) {
    v.listing_started.insert("openai");
    v.model_tests[7] = TestState{.kind = TestState::Kind::Passed, .failure = {}};
  });
  type(openai, "  sk-open  ");
  send(openai, TextInputEvent::Submit);
  EXPECT_EQ(stored_key("openai"), "sk-open");
  EXPECT_EQ(key_state("openai").kind, Kind::Stored);
  EXPECT_EQ(field_text(openai), "");
  EXPECT_FALSE(view().listing_started.contains("openai"));
  EXPECT_FALSE(view().model_tests.contains(7));

  // "custom" without an address: refused, nothing written, the key stays in the field.
  auto custom = key_field("custom");
  type(custom, "sk-custom");
  send(custom, TextInputEvent::Submit);
  EXPECT_EQ(view().key_error, (std::pair<std::string, std::string>(
                                  "custom", "Put in the address first: the key goes only there.")));
  EXPECT_FALSE(stored_key("custom"));
  EXPECT_EQ(field_text(custom), "sk-custom");
  // Typing clears the message.
  type(custom, "sk-custom2");
  EXPECT_FALSE(view().key_error);

  // An address typed but not submitted counts: it is stored, and the key is bound to its origin.
  type(view().custom_address_input, " http://127.0.0.1:8080/v1/ ");
  send(custom, TextInputEvent::Submit);
  EXPECT_EQ(summaries().providers.at(1).base_url, "http://127.0.0.1:8080/v1/");
  EXPECT_EQ(stored_key("custom"), "http://127.0.0.1:8080\nsk-custom2");
  EXPECT_EQ(key_state("custom"), (summaries::KeyState{Kind::StoredFor, "http://127.0.0.1:8080"}));

  // No key ever reaches the store or anything the window shows.
  for (const std::string& text : texts()) {
    EXPECT_EQ(text.find("sk-"), std::string::npos) << text;
  }
  executor.advance(std::chrono::milliseconds(600));
  settle();
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->summaries.providers.at(1).base_url, "http://127.0.0.1:8080/v1/");
}

TEST_F(ProviderSetup, AKeyringThatRefusesLeavesTheKeyInTheFieldAndSaysWhy) {
  connect({{"anthropic", "", {}}});
  open();
  auto field = key_field("anthropic");
  type(field, "sk-ant");
  keys->fail_with(orvix_linux::credentials::CredentialError{
      orvix_linux::credentials::CredentialError::Kind::Locked, "the keyring is locked"});
  with_view([&](Settings& v, SettingsCx& cx) { save_provider_key(v, row("anthropic"), cx); });
  EXPECT_EQ(view().key_error->second, "Couldn't save the key: the keyring is locked");
  EXPECT_EQ(field_text(field), "sk-ant");
  EXPECT_EQ(key_state("anthropic").kind, Kind::NoKey);

  keys->fail_with(std::nullopt);
  send(field, TextInputEvent::Submit);
  EXPECT_FALSE(view().key_error);
  EXPECT_EQ(key_state("anthropic").kind, Kind::Stored);

  // A delete the keyring refuses is ignored: the key state is NoKey all the same, and the
  // provider keeps its models.
  keys->fail_removes_with(orvix_linux::credentials::CredentialError{
      orvix_linux::credentials::CredentialError::Kind::Failed, "no"});
  with_view([&](Settings& v, SettingsCx& cx) { remove_provider_key(v, row("anthropic"), cx); });
  EXPECT_EQ(key_state("anthropic").kind, Kind::NoKey);
  EXPECT_EQ(summaries().providers.size(), 1u);
}

TEST_F(ProviderSetup, SaveThenRemoveAtOnceEndsWithNoKey) {
  connect({{"openai", "", {}}});
  open();
  auto field = key_field("openai");
  type(field, "sk-1");
  with_view([&](Settings& v, SettingsCx& cx) {
    save_provider_key(v, row("openai"), cx);
    remove_provider_key(v, row("openai"), cx);
  });
  EXPECT_FALSE(stored_key("openai"));
  EXPECT_EQ(key_state("openai").kind, Kind::NoKey);
}

TEST_F(ProviderSetup, DisconnectForgetsTheProviderItsKeyAndWhatTheWindowHeld) {
  connect(
      {{"openai", "", {{7, "gpt-5", "high"}}}, {"custom", "http://127.0.0.1:9/v1", {{8, "m", {}}}}},
      7);
  (void)keys->write(credentials::llm_credential_target("custom", ""), "http://127.0.0.1:9\nsk");
  open();
  auto field = key_field("custom");
  type(field, "typed");
  with_view([&](Settings& v, SettingsCx& cx) {
    begin_add_model(v, row("custom"), cx);
    v.full_list_open.insert("custom");
    v.listings["custom"] = std::vector<ListedModel>{{"m", {}, {}}};
    v.model_tests[8] = TestState{};
    v.model_tests[7] = TestState{};
    v.key_error = {"openai", "Couldn't save the key: x"};
    disconnect_provider(v, row("custom"), cx);
  });
  EXPECT_EQ(summaries().providers.size(), 1u);
  EXPECT_EQ(summaries().summarizer, 7u);
  EXPECT_FALSE(stored_key("custom"));
  EXPECT_EQ(key_state("custom").kind, Kind::NoKey);
  EXPECT_FALSE(view().adding_model_for);
  EXPECT_FALSE(view().listings.contains("custom"));
  EXPECT_FALSE(view().full_list_open.contains("custom"));
  EXPECT_FALSE(view().model_tests.contains(8));
  EXPECT_TRUE(view().model_tests.contains(7)) << "other providers' tests stay";
  EXPECT_EQ(field_text(field), "");
  EXPECT_EQ(field_text(view().custom_address_input), "");
  EXPECT_FALSE(view().key_error);

  // Disconnecting the summarizer's provider leaves the summarizer naming nothing.
  with_view([&](Settings& v, SettingsCx& cx) { disconnect_provider(v, row("openai"), cx); });
  EXPECT_TRUE(summaries().providers.empty());
  EXPECT_EQ(summaries().summarizer, 7u);
}

TEST_F(ProviderSetup, TheAddModelFormPrefillsAndAddsWithGrowingIds) {
  open();
  // Connecting opens the form with the first suggestion; connecting again adds nothing.
  press("connect-openai");
  EXPECT_EQ(summaries().providers.size(), 1u);
  EXPECT_EQ(view().adding_model_for, "openai");
  EXPECT_EQ(field_text(view().model_name_input), "gpt-6.2-sol");
  with_view([&](Settings& v, SettingsCx& cx) { connect_provider(v, row("openai"), cx); });
  EXPECT_EQ(summaries().providers.size(), 1u);

  // Blank adds nothing and keeps the form; a name is added with the clock's id.
  type(view().model_name_input, "  ");
  send(view().model_name_input, TextInputEvent::Submit);
  EXPECT_TRUE(summaries().providers.at(0).models.empty());
  EXPECT_EQ(view().adding_model_for, "openai");
  type(view().model_name_input, " gpt-5 ");
  send(view().model_name_input, TextInputEvent::Submit);
  ASSERT_EQ(summaries().providers.at(0).models.size(), 1u);
  EXPECT_EQ(summaries().providers.at(0).models.at(0).model, "gpt-5");
  EXPECT_EQ(summaries().providers.at(0).models.at(0).id, now_ms);
  EXPECT_FALSE(view().adding_model_for);
  EXPECT_FALSE(summaries().summarizer) << "a new model is not made the summarizer";

  // With the clock behind, the next id is one more than the largest; the same model may be
  // added twice.
  now_ms -= 5000;
  with_view([&](Settings& v, SettingsCx& cx) { begin_add_model(v, row("openai"), cx); });
  type(view().model_name_input, "gpt-5");
  send(view().model_name_input, TextInputEvent::Submit);
  ASSERT_EQ(summaries().providers.at(0).models.size(), 2u);
  EXPECT_EQ(summaries().providers.at(0).models.at(1).id, now_ms + 5000 + 1);

  // Cancel closes the form; the offered prefill skips set-up models and, with a listing,
  // models the provider does not list; with every suggestion taken the field opens empty.
  send(view().model_name_input, TextInputEvent::Cancel);
  EXPECT_FALSE(view().adding_model_for);
  struct Case {
    const char* name;
    std::vector<std::string> set_up;
    std::optional<std::vector<std::string>> listed;
    std::string prefill;
  };
  const std::vector<Case> cases = {
      {"nothing listed", {}, std::nullopt, "gpt-6.2-sol"},
      {"first taken", {"gpt-6.2-sol"}, std::nullopt, "gpt-6.2-astra"},
      {"listed with a date",
       {},
       std::vector<std::string>{"gpt-6.1-terra-2026-01-02", "x"},
       "gpt-6.1-terra"},
      {"all taken",
       {"gpt-6.2-sol", "gpt-6.2-astra", "gpt-6.1-terra", "gpt-6-luna"},
       std::nullopt,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<store::ModelSetup> setups;
    for (std::size_t i = 0; i < c.set_up.size(); ++i) setups.push_back({i + 1, c.set_up[i], {}});
    connect({{"openai", "", setups}});
    with_view([&](Settings& v, SettingsCx& cx) {
      v.listings.erase("openai");
      if (c.listed) {
        std::vector<ListedModel> listed;
        for (const auto& id : *c.listed) listed.push_back({id, {}, {}});
        v.listings["openai"] = listed;
      }
      begin_add_model(v, row("openai"), cx);
    });
    EXPECT_EQ(field_text(view().model_name_input), c.prefill);
  }
}

TEST_F(ProviderSetup, ListingsCarryTheKeyOfTheirAddressAndTheirResultOrFailure) {
  connect({{"openai", "", {{7, "gpt-5", "minimal"}, {8, "gpt-5.1", "low"}}}}, 7);
  (void)keys->write(credentials::llm_credential_target("openai", "https://api.openai.com"),
                    "sk-open");
  open();
  // The window lists a provider with a key once, by itself.
  ASSERT_EQ(listings.requests.size(), 1u);
  const auto& asked = listings.requests.at(0).connection;
  EXPECT_EQ(asked.base_url, "https://api.openai.com/v1");
  EXPECT_EQ(asked.api_key, "sk-open");
  EXPECT_EQ(asked.model, "");
  EXPECT_TRUE(view().listing_running.contains("openai"));
  (void)texts();
  settle();
  EXPECT_EQ(listings.requests.size(), 1u) << "a provider is listed once per window";

  // The list comes back: gpt-5 says it no longer takes "minimal", so its effort and its test
  // go; gpt-5.1 says nothing about efforts and keeps "low".
  with_view([&](Settings& v, SettingsCx&) {
    v.model_tests[7] = TestState{.kind = TestState::Kind::Passed, .failure = {}};
  });
  answer_listing(0, std::vector<ListedModel>{{"gpt-5", 3, std::vector<std::string>{"low"}},
                                             {"gpt-5.1", 4, std::nullopt}});
  EXPECT_FALSE(view().listing_running.contains("openai"));
  ASSERT_TRUE(listed_models_for(view(), "openai"));
  EXPECT_EQ(listed_models_for(view(), "openai")->size(), 2u);
  EXPECT_EQ(summaries().providers.at(0).models.at(0).effort, std::nullopt);
  EXPECT_EQ(summaries().providers.at(0).models.at(1).effort, "low");
  EXPECT_FALSE(view().model_tests.contains(7));

  // By hand, an existing list is shown without asking again.
  with_view([&](Settings& v, SettingsCx& cx) { list_provider_models(v, row("openai"), true, cx); });
  EXPECT_EQ(listings.requests.size(), 1u);
  EXPECT_TRUE(view().full_list_open.contains("openai"));

  // Forgotten, it is asked again; a failure replaces the list.
  with_view([&](Settings& v, SettingsCx& cx) {
    forget_provider_listing(v, "openai");
    list_provider_models(v, row("openai"), true, cx);
  });
  ASSERT_EQ(listings.requests.size(), 2u);
  answer_listing(1, std::unexpected(LlmError("the key was refused")));
  EXPECT_FALSE(listed_models_for(view(), "openai"));
  EXPECT_EQ(view().listings.at("openai").error(), "the key was refused");

  // A listing forgotten while it runs is cancelled and stores nothing.
  with_view([&](Settings& v, SettingsCx& cx) {
    forget_provider_listing(v, "openai");
    list_provider_models(v, row("openai"), false, cx);
  });
  ASSERT_EQ(listings.requests.size(), 3u);
  with_view([&](Settings& v, SettingsCx&) { forget_provider_listing(v, "openai"); });
  EXPECT_EQ(listings.dropped, 1);
  (void)listings.requests.at(2).answer->send(std::vector<ListedModel>{{"late", {}, {}}});
  settle();
  EXPECT_FALSE(view().listings.contains("openai"));
}

TEST_F(ProviderSetup, ClosingTheWindowDropsRunningListingsAndTests) {
  connect({{"openai", "", {{7, "gpt-5", {}}}}});
  (void)keys->write(credentials::llm_credential_target("openai", "https://api.openai.com"), "k");
  open();
  with_view([&](Settings& v, SettingsCx& cx) { test_model_setup(v, 7, cx); });
  ASSERT_EQ(listings.requests.size(), 1u);
  ASSERT_EQ(probes.requests.size(), 1u);
  app.close_window(window()->id());
  settle();
  EXPECT_EQ(listings.dropped, 1);
  EXPECT_EQ(probes.dropped, 1);
}

TEST_F(ProviderSetup, ProvidersWithoutKeyOrAddressAreNotListedByThemselves) {
  connect({{"anthropic", "", {}}, {"custom", "   ", {}}});
  open();
  EXPECT_TRUE(listings.requests.empty());
  // By hand they are: without a key the provider's answer says so; "custom" without an
  // address asks nothing.
  with_view([&](Settings& v, SettingsCx& cx) {
    list_provider_models(v, row("anthropic"), true, cx);
    list_provider_models(v, row("custom"), true, cx);
  });
  ASSERT_EQ(listings.requests.size(), 1u);
  EXPECT_EQ(listings.requests.at(0).connection.api_key, std::nullopt);
  EXPECT_EQ(listings.requests.at(0).connection.style, orvix_core::summarize::ApiStyle::Anthropic);
}

TEST_F(ProviderSetup, TheCustomAddressIsAppliedOnEnterAndItsKeyGoesNowhereElse) {
  connect({{"custom", "http://127.0.0.1:9/v1", {{5, "local", {}}}}});
  (void)keys->write(credentials::llm_credential_target("custom", ""), "http://127.0.0.1:9\nsk-9");
  open();
  ASSERT_EQ(listings.requests.size(), 1u);
  EXPECT_EQ(listings.requests.at(0).connection.base_url, "http://127.0.0.1:9/v1");
  EXPECT_EQ(listings.requests.at(0).connection.api_key, "sk-9");

  // Unchanged on Enter: nothing stored or forgotten, but listed again at once.
  with_view([&](Settings& v, SettingsCx&) {
    v.model_tests[5] = TestState{.kind = TestState::Kind::Passed, .failure = {}};
  });
  send(view().custom_address_input, TextInputEvent::Submit);
  EXPECT_EQ(listings.requests.size(), 2u);
  EXPECT_TRUE(view().model_tests.contains(5));

  // Cancel puts the stored address back.
  type(view().custom_address_input, "http://127.0.0.1:10/v1");
  send(view().custom_address_input, TextInputEvent::Cancel);
  EXPECT_EQ(field_text(view().custom_address_input), "http://127.0.0.1:9/v1");

  // A typed address counts for "Test": stored first, tests forgotten, and the key saved for
  // the old address is not sent to the new one.
  type(view().custom_address_input, "http://127.0.0.1:10/v1");
  with_view([&](Settings& v, SettingsCx& cx) { test_model_setup(v, 5, cx); });
  EXPECT_EQ(summaries().providers.at(0).base_url, "http://127.0.0.1:10/v1");
  ASSERT_EQ(probes.requests.size(), 1u);
  EXPECT_EQ(probes.requests.at(0).connection.base_url, "http://127.0.0.1:10/v1");
  EXPECT_EQ(probes.requests.at(0).connection.api_key, std::nullopt);
  EXPECT_EQ(probes.requests.at(0).connection.model, "local");
  EXPECT_EQ(view().model_tests.at(5).kind, TestState::Kind::Testing);
}

TEST_F(ProviderSetup, ASecondTestCancelsTheFirstAndOnlyItsResultIsShown) {
  connect({{"openai", "", {{7, "gpt-5", "high"}}}});
  open();
  with_view([&](Settings& v, SettingsCx& cx) { test_model_setup(v, 7, cx); });
  with_view([&](Settings& v, SettingsCx& cx) {
    test_model_setup(v, 7, cx);
    test_model_setup(v, 99, cx);  // no such set-up: nothing starts
  });
  ASSERT_EQ(probes.requests.size(), 2u);
  EXPECT_EQ(probes.dropped, 1);
  EXPECT_EQ(probes.requests.at(1).connection.effort, "high");
  EXPECT_FALSE(view().model_tests.contains(99));
  answer_probe(1, std::unexpected(LlmError("the model gave no answer")));
  EXPECT_EQ(view().model_tests.at(7),
            (TestState{.kind = TestState::Kind::Failed, .failure = "the model gave no answer"}));
}

TEST_F(ProviderSetup, ARowsChoicesChangeTheSetUpAndForgetItsTest) {
  connect({{"openai", "", {{7, "gpt-5", "minimal"}, {8, "gpt-6-luna", "none"}}}}, 7);
  open();
  const auto mark = [&](std::uint64_t id) {
    with_view([&](Settings& v, SettingsCx&) {
      v.model_tests[id] = TestState{.kind = TestState::Kind::Passed, .failure = {}};
    });
  };
  const auto setup = [&](std::size_t i) { return summaries().providers.at(0).models.at(i); };

  mark(8);
  with_view([&](Settings& v, SettingsCx& cx) { choose_summarizer(v, 8, cx); });
  EXPECT_EQ(summaries().summarizer, 8u);
  EXPECT_TRUE(view().model_tests.contains(8)) << "choosing the summarizer keeps tests";

  with_view([&](Settings& v, SettingsCx& cx) { choose_effort(v, 8, "high", cx); });
  EXPECT_EQ(setup(1).effort, "high");
  EXPECT_FALSE(view().model_tests.contains(8));
  mark(8);
  with_view([&](Settings& v, SettingsCx& cx) { clear_effort(v, 8, cx); });
  EXPECT_EQ(setup(1).effort, std::nullopt);
  EXPECT_FALSE(view().model_tests.contains(8));

  // Another model keeps the id (so it stays the summarizer) and drops an effort it does not
  // take; one it takes stays.
  with_view([&](Settings& v, SettingsCx& cx) {
    choose_effort(v, 8, "none", cx);
    replace_model(v, row("openai"), 8, "gpt-6.2-sol", cx);
  });
  EXPECT_EQ(setup(1).model, "gpt-6.2-sol");
  EXPECT_EQ(setup(1).id, 8u);
  EXPECT_EQ(setup(1).effort, std::nullopt);
  with_view([&](Settings& v, SettingsCx& cx) {
    choose_effort(v, 7, "low", cx);
    replace_model(v, row("openai"), 7, "gpt-6.1-terra", cx);
  });
  EXPECT_EQ(setup(0).effort, "low");

  // Removing the summarizer clears it.
  mark(8);
  with_view([&](Settings& v, SettingsCx& cx) { remove_model_setup(v, 8, cx); });
  EXPECT_EQ(summaries().providers.at(0).models.size(), 1u);
  EXPECT_EQ(summaries().summarizer, std::nullopt);
  EXPECT_FALSE(view().model_tests.contains(8));
}

TEST(EffortsNoLongerOffered, NamesSetUpsWhoseListedModelRefusesTheirEffort) {
  const std::vector<store::ModelSetup> setups = {{1, "a", "high"}, {2, "b", "high"},
                                                 {3, "c", "low"},  {4, "a", std::nullopt},
                                                 {5, "d", "low"},  {6, "e", "low"}};
  const std::vector<ListedModel> listed = {
      {"a", {}, std::vector<std::string>{"low"}},                 // refuses high
      {"b", {}, std::vector<std::string>{"high"}},                // takes it
      {"c", {}, std::vector<std::string>{}},                      // takes none
      {"d", {}, std::nullopt},                                    // says nothing
      {"e-2026-01-01", {}, std::vector<std::string>{"medium"}}};  // dated id
  EXPECT_EQ(efforts_no_longer_offered(setups, listed), (std::vector<std::uint64_t>{1, 3, 6}));
}

}  // namespace
}  // namespace orvix_desktop::settings::testing
