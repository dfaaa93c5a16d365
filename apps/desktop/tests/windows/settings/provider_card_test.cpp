// The provider cards and model rows of the settings window's Summaries page, drawn on the fake
// window system: what each card shows for its key, address, set-ups, listing and tests, and what
// its controls do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/tests/windows/settings/provider_setup_fixture.h"

namespace orvix_desktop::settings::testing {
namespace {

namespace store = orvix_core::store;
using orvix_core::summarize::ListedModel;
using orvix_core::summarize::LlmError;
using text_input::TextInputEvent;

bool has(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

class ProviderCard : public ProviderSetupFixture {
 protected:
  std::vector<std::string> card(const std::string& provider) {
    return texts(kit::ElementId("provider-" + provider));
  }
  std::vector<std::string> row_texts(std::uint64_t id) {
    return texts(kit::ElementId("model-row", id));
  }
  void give_key(const std::string& provider, const std::string& address, const std::string& value) {
    (void)keys->write(credentials::llm_credential_target(provider, address), value);
  }
  const store::SummarySettings& summaries() { return store().summaries; }
};

TEST_F(ProviderCard, AKeyRowUntilTheKeyIsSavedThenTheKeyInTheHeader) {
  connect({{"openai", "", {}}});
  open();
  auto texts_before = card("openai");
  EXPECT_TRUE(has(texts_before, "OpenAI"));
  EXPECT_TRUE(has(texts_before, "Disconnect"));
  EXPECT_TRUE(has(texts_before, "Save key"));
  EXPECT_TRUE(has(texts_before, "Get an API key \u2197"));
  EXPECT_FALSE(has(texts_before, "Key in the keyring"));
  EXPECT_EQ(find("key-remove-openai"), nullptr);

  // A refused save: its message takes the link's place until the field is edited.
  type(key_field("openai"), "sk-secret-1");
  keys->fail_with(orvix_linux::credentials::CredentialError{
      orvix_linux::credentials::CredentialError::Kind::Unavailable, "no keyring answered"});
  press("key-save-openai");
  EXPECT_TRUE(has(card("openai"), "Couldn't save the key: no keyring answered"));
  EXPECT_EQ(find("keys-at-openai"), nullptr);
  type(key_field("openai"), "sk-secret-2");
  EXPECT_NE(find("keys-at-openai"), nullptr);

  keys->fail_with(std::nullopt);
  press("key-save-openai");
  const auto after = card("openai");
  EXPECT_TRUE(has(after, "Key in the keyring"));
  EXPECT_NE(find("key-remove-openai"), nullptr);
  EXPECT_EQ(find("key-save-openai"), nullptr);
  EXPECT_EQ(stored_key("openai"), "sk-secret-2");
  for (const std::string& text : texts()) EXPECT_EQ(text.find("sk-secret"), std::string::npos);

  // Removing it brings the key row back; the provider stays.
  press("key-remove-openai");
  EXPECT_NE(find("key-save-openai"), nullptr);
  EXPECT_FALSE(stored_key("openai"));
  press("disconnect-openai");
  EXPECT_EQ(find("provider-openai"), nullptr);
  EXPECT_TRUE(summaries().providers.empty());
}

TEST_F(ProviderCard, ACustomKeyForAnotherAddressMustBeSavedAgain) {
  struct Case {
    const char* name;
    std::string stored;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"saved for another address", "http://127.0.0.1:9\nsk-old",
       "The key is for http://127.0.0.1:9: save it again to use it at this address."},
      {"saved without an address", "sk-old", "Save the key again to use it at this address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connect({{"custom", "http://127.0.0.1:10/v1", {}}});
    give_key("custom", "", c.stored);
    open();
    const auto texts = card("custom");
    EXPECT_TRUE(has(texts, "Key in the keyring"));
    EXPECT_NE(find("key-remove-custom"), nullptr);
    EXPECT_TRUE(has(texts, c.line));
    EXPECT_NE(find("key-save-custom"), nullptr);
    app.close_window(window()->id());
    settle();
    app.update(
        summaries::summaries_entity(app),
        [](summaries::Summaries& s, kit::Context<summaries::Summaries>&) { s.key_states.clear(); });
  }

  // Saved again, it serves the new address and the line goes.
  open();
  type(key_field("custom"), "sk-new");
  press("key-save-custom");
  EXPECT_EQ(stored_key("custom"), "http://127.0.0.1:10\nsk-new");
  EXPECT_EQ(find("key-mismatch"), nullptr);
  EXPECT_EQ(find("key-save-custom"), nullptr);
}

TEST_F(ProviderCard, TheCustomAddressHintFollowsTheTypedAddress) {
  connect({{"custom", "http://127.0.0.1:9/v1", {}}});
  open();
  const std::string usual = "Any OpenAI-compatible API, up to its version: OpenRouter's is shown.";
  const std::string pending =
      "Press Enter to use this address: until then summaries go to the one before.";
  EXPECT_TRUE(has(card("custom"), usual));
  type(view().custom_address_input, "http://127.0.0.1:10/v1");
  EXPECT_TRUE(has(card("custom"), pending));
  send(view().custom_address_input, TextInputEvent::Submit);
  EXPECT_TRUE(has(card("custom"), usual));
  EXPECT_EQ(summaries().providers.at(0).base_url, "http://127.0.0.1:10/v1");
  type(view().custom_address_input, "http://127.0.0.1:11/v1");
  send(view().custom_address_input, TextInputEvent::Cancel);
  EXPECT_TRUE(has(card("custom"), usual));
}

TEST_F(ProviderCard, ModelRowsShowTheListingTheirEffortsAndTheirTests) {
  connect({{"openai",
            "",
            {{1, "gpt-6.1-terra", std::nullopt},
             {2, "gpt-6.2-old", "low"},
             {3, "gpt-6-luna", std::nullopt},
             {4, "unknown-model", std::nullopt}}}},
          1);
  give_key("openai", "https://api.openai.com", "sk");
  open();
  ASSERT_EQ(listings.requests.size(), 1u);
  // Before the listing arrives nothing is called unlisted.
  EXPECT_FALSE(has(texts(), "OpenAI no longer offers this model."));
  answer_listing(0, std::vector<ListedModel>{{"gpt-6.1-terra-2026-02-01", 10, std::nullopt},
                                             {"gpt-6.2-sol", 30, std::nullopt},
                                             {"gpt-6.2-astra", 20, std::nullopt}});

  // Listed with a date suffix: listed. Unlisted without a family word: the first listed
  // suggestion is offered in its place.
  EXPECT_FALSE(has(row_texts(1), "OpenAI no longer offers this model."));
  EXPECT_TRUE(has(row_texts(2), "OpenAI no longer offers this model."));
  EXPECT_TRUE(has(row_texts(2), "Use gpt-6.2-sol"));
  EXPECT_TRUE(has(row_texts(3), "OpenAI no longer offers this model."));

  // The summarizer's row is lit and its ring filled.
  EXPECT_EQ(find(kit::ElementId("model-row", 1))->style().background->color,
            ui::palette::hex(0x22242B));
  EXPECT_EQ(find(kit::ElementId("model-row", 2))->style().background->color,
            ui::palette::hex(0x141519));

  // Efforts: "Default" lit without a chosen effort; a model without known efforts has none.
  EXPECT_TRUE(has(row_texts(1), "Effort"));
  EXPECT_EQ(find(kit::ElementId("effort-default", 1))->style().background->color,
            ui::palette::kText);
  EXPECT_EQ(find(kit::ElementId("effort-default", 4)), nullptr);
  press("effort-1-2");  // gpt-6.1-terra: none, low, medium, ...
  EXPECT_EQ(summaries().providers.at(0).models.at(0).effort, "medium");
  EXPECT_EQ(find("effort-1-2")->style().background->color, ui::palette::kText);
  EXPECT_EQ(find(kit::ElementId("effort-default", 1))->style().background->color,
            ui::palette::kSurface);

  // The replacement keeps the set-up's id; a click on another row's name makes it the summarizer.
  press(kit::ElementId("replace-model", 2));
  EXPECT_EQ(summaries().providers.at(0).models.at(1).model, "gpt-6.2-sol");
  EXPECT_EQ(summaries().providers.at(0).models.at(1).id, 2u);
  press(kit::ElementId("summarizer", 2));
  EXPECT_EQ(summaries().summarizer, 2u);

  // "Test": "Testing…" dimmed and doing nothing while it runs, then the outcome.
  press(kit::ElementId("test", 1));
  ASSERT_EQ(probes.requests.size(), 1u);
  EXPECT_TRUE(has(row_texts(1), "Testing\u2026"));
  EXPECT_EQ(find(kit::ElementId("test", 1))->style().opacity, 0.4f);
  press(kit::ElementId("test", 1));
  EXPECT_EQ(probes.requests.size(), 1u);
  answer_probe(0, {});
  EXPECT_TRUE(has(row_texts(1), "gpt-6.1-terra answered."));
  // (The fourth row lies below the window's fold: its controls are run directly.)
  with_view([](Settings& v, SettingsCx& cx) { test_model_setup(v, 4, cx); });
  answer_probe(1, std::unexpected(LlmError("the model is not available")));
  EXPECT_TRUE(has(row_texts(4), "the model is not available"));

  with_view([](Settings& v, SettingsCx& cx) { remove_model_setup(v, 4, cx); });
  EXPECT_EQ(find(kit::ElementId("model-row", 4)), nullptr);
}

TEST_F(ProviderCard, TheAddModelFormOffersAtMostFortyChipsNarrowedByTyping) {
  connect({{"custom", "http://127.0.0.1:9/v1", {{1, "Model-07", std::nullopt}}}});
  open();
  ASSERT_EQ(listings.requests.size(), 1u);
  press("add-model-custom");
  EXPECT_EQ(view().adding_model_for, "custom");
  // Nothing listed yet: the full list is asked for and "Listing…" shows until it comes.
  answer_listing(0, std::unexpected(LlmError("refused")));
  press("list-models");
  EXPECT_TRUE(has(card("custom"), "Couldn't list the models: refused"));
  ASSERT_EQ(listings.requests.size(), 2u);
  EXPECT_TRUE(has(card("custom"), "Listing\u2026"));

  std::vector<ListedModel> listed;
  for (int i = 0; i < 46; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "model-%02d", i);
    listed.push_back({id, std::nullopt, std::nullopt});
  }
  listed.push_back({"model-x:batch", std::nullopt, std::nullopt});
  answer_listing(1, listed);
  // 46 listed, ":batch" left out, none set up ("Model-07" differs in case): 40 chips, 6 more.
  EXPECT_EQ(find("list-models"), nullptr);
  EXPECT_NE(find("offer-model-39"), nullptr);
  EXPECT_EQ(find("offer-model-40"), nullptr);
  EXPECT_TRUE(has(card("custom"), "6 more: type part of a name to narrow the list."));

  // Typing narrows case-insensitively; an exact id shows all with it selected; nothing alike
  // says so.
  type(view().model_name_input, "DEL-4");
  EXPECT_NE(find("offer-model-45"), nullptr);
  EXPECT_EQ(find("offer-model-39"), nullptr);
  type(view().model_name_input, "model-05");
  EXPECT_NE(find("offer-model-01"), nullptr);
  EXPECT_EQ(find("offer-model-05")->style().background->color, ui::palette::kText);
  EXPECT_EQ(find("offer-model-01")->style().background->color, ui::palette::kSurface);
  type(view().model_name_input, "nothing");
  EXPECT_TRUE(has(card("custom"), "Other lists no model like that."));

  // A chip fills the field without adding; "Add" adds it and closes the form.
  type(view().model_name_input, "");
  press("offer-model-03");
  EXPECT_EQ(app.read(view().model_name_input).text(), "model-03");
  EXPECT_EQ(summaries().providers.at(0).models.size(), 1u);
  press("add-model");
  EXPECT_EQ(summaries().providers.at(0).models.size(), 2u);
  EXPECT_EQ(summaries().providers.at(0).models.at(1).model, "model-03");
  EXPECT_NE(find("add-model-custom"), nullptr);
  press("add-model-custom");
  press("add-cancel");
  EXPECT_FALSE(view().adding_model_for);
}

}  // namespace
}  // namespace orvix_desktop::settings::testing
