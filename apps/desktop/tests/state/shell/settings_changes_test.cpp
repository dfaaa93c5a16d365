// What the settings controls change in the store sections, and the two ways a change is saved.

#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/tests/state/shell/saved_shell_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "apps/desktop/src/state/shell/shell.h"
#include "core/models/testing/sample_catalogue.h"
#include "core/store/store_file.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::shell {
namespace {

using namespace std::chrono_literals;
namespace store = orvix_core::store;
using orvix_core::models::sample_catalogue;

TEST(SettingsChanges, SpokenLanguageKeepsOrClearsTheChosenModel) {
  struct Case {
    const char* name;
    std::optional<std::string> model;
    std::optional<std::string> language;
    std::optional<std::string> model_after;
  };
  // The model stays if no language is set, if the catalogue does not know the model, or if the
  // model lists exactly that code. Otherwise it is cleared, even when no model lists the code:
  // "UK" clears parakeet although "uk" does not.
  const std::vector<Case> cases = {
      {"auto-detect never clears", "qwen3-asr-0.6b", std::nullopt, "qwen3-asr-0.6b"},
      {"a language only the other model lists", "qwen3-asr-0.6b", "uk", std::nullopt},
      {"a language the model lists", "qwen3-asr-0.6b", "ja", "qwen3-asr-0.6b"},
      {"parakeet and Ukrainian", "parakeet-tdt-0.6b-v3", "uk", "parakeet-tdt-0.6b-v3"},
      {"codes compare exactly", "parakeet-tdt-0.6b-v3", "UK", std::nullopt},
      {"no model chosen", std::nullopt, "uk", std::nullopt},
      {"a model outside the catalogue", "whisper-large", "uk", "whisper-large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::TranscriptionSettings t{.language = "en", .model = c.model};
    apply_spoken_language(t, c.language, sample_catalogue());
    // The language is stored in every case, also when the model is cleared.
    EXPECT_EQ(t.language, c.language);
    EXPECT_EQ(t.model, c.model_after);
  }
}

TEST(SettingsChanges, SwitchesFlipTheStoredValue) {
  store::Store s;
  // Three flips from the default false end at true. A function that merely set the value would
  // pass here as well, but not the single flips' opposite; what matters is that repeated calls
  // start from the stored value.
  toggle_each_voice(s.recording);
  toggle_each_voice(s.recording);
  toggle_each_voice(s.recording);
  EXPECT_TRUE(s.recording.each_voice);
  toggle_keep_window_closed(s.transcription);
  toggle_accept_asks(s.transcription);
  EXPECT_TRUE(s.transcription.keep_window_closed);
  EXPECT_TRUE(s.transcription.accept_asks);
  set_recording_folder(s.recording, "/srv/rec");
  // Resetting removes the folder from the settings instead of storing a default path.
  reset_recording_folder(s.recording);
  EXPECT_FALSE(s.recording.folder);
}

TEST(SettingsChanges, ProvidersAndModelSetups) {
  store::SummarySettings s;
  connect_provider(s, "openai");
  connect_provider(s, "custom");
  connect_provider(s, "openai");  // already there: no second entry, no reordering
  ASSERT_EQ(s.providers.size(), 2u);
  EXPECT_EQ(s.providers[0].id, "openai");

  // Ids: the proposed clock time, but never one in use or smaller than one in use.
  EXPECT_EQ(insert_model_setup(s, "openai", "gpt-5", 1000), 1000u);
  // Ids are unique across providers, not within one. 1000 is taken under "openai", so "custom"
  // gets 1001.
  EXPECT_EQ(insert_model_setup(s, "custom", "llama", 1000), 1001u) << "same millisecond";
  // 900 is below the highest id in use, 1001, so the result is 1001 + 1 = 1002.
  EXPECT_EQ(insert_model_setup(s, "openai", "o3", 900), 1002u) << "the clock went back";
  EXPECT_EQ(insert_model_setup(s, "gemini", "flash", 5000), std::nullopt) << "not connected";
  ASSERT_EQ(s.providers[0].models.size(), 2u);

  // A set-up is found by its id alone, whichever provider holds it. 1002 is the second model of
  // "openai".
  set_model_effort(s, 1002, "high");
  set_model_effort(s, 42, "low");  // no such set-up: nothing changes
  EXPECT_EQ(s.providers[0].models[1].effort, "high");
  // The efforts the new model offers. A change of model keeps the chosen effort only if it is in
  // this list: "high" is not, "low" is.
  const std::vector<std::string> offered = {"low", "medium"};
  change_setup_model(s, 1002, "o4-mini", offered);
  EXPECT_EQ(s.providers[0].models[1].model, "o4-mini");
  EXPECT_FALSE(s.providers[0].models[1].effort) << "not offered by the new model";
  set_model_effort(s, 1002, "low");
  change_setup_model(s, 1002, "o4", offered);
  EXPECT_EQ(s.providers[0].models[1].effort, "low") << "offered: kept";
  change_setup_model(s, 1002, "gpt-4.1", {});
  EXPECT_FALSE(s.providers[0].models[1].effort) << "a model with no efforts keeps none";
  set_model_effort(s, 1000, "minimal");
  set_model_effort(s, 1001, "max");
  // These two set-ups belong to different providers, and both lose their efforts in one call.
  const std::vector<std::uint64_t> listed = {1000, 1001};
  reset_unsupported_efforts(s, listed);
  EXPECT_FALSE(s.providers[0].models[0].effort);
  EXPECT_FALSE(s.providers[1].models[0].effort);

  set_provider_address(s, "custom", "http://127.0.0.1:9000/v1");
  // "deepseek" is not connected, so the address is dropped and no entry is made for it. The count
  // of one provider at the end depends on that.
  set_provider_address(s, "deepseek", "http://elsewhere");
  EXPECT_EQ(s.providers[1].base_url, "http://127.0.0.1:9000/v1");

  // Removing the summarizer's set-up clears the summarizer; disconnecting does not.
  choose_summarizer(s, 1001);
  // 1001 is the summarizer at this point, so the choice is cleared along with the set-up.
  remove_model_setup(s, 1001);
  EXPECT_FALSE(s.summarizer);
  EXPECT_TRUE(s.providers[1].models.empty());
  choose_summarizer(s, 1000);
  disconnect_provider(s, "openai");
  // The summarizer still holds 1000 although that set-up went away with "openai". An id here does
  // not prove that the set-up exists.
  EXPECT_EQ(s.summarizer, 1000u);
  ASSERT_EQ(s.providers.size(), 1u);
  EXPECT_EQ(s.providers[0].id, "custom");
}

// A Shell with a real store file, on the fake clock.
class SettingsSaves : public testing::SavedShellFixture {
 protected:
  // The argument only begins the name of the test's folder.
  SettingsSaves() : SavedShellFixture("orvix-settings-saves") {}
};

TEST_F(SettingsSaves, NowWritesAtOnceLaterWritesOnceAfterTheBurst) {
  // The file is checked without moving the fake clock, so the write cannot depend on a timer.
  change_settings_now(app_, [](store::Store& s) { set_screen_first(s.recording, true); });
  ASSERT_TRUE(on_disk());
  EXPECT_TRUE(on_disk()->recording.screen_first);
  EXPECT_EQ(notified_, 1);

  // With the old file gone, a file that appears later must come from a new write.
  std::filesystem::remove(dir_ / "local.json");
  change_summaries_later(app_, [](store::SummarySettings& s) { connect_provider(s, "openai"); });
  EXPECT_EQ(notified_, 2) << "the window shows the change before it is written";
  // The second change comes at 400 ms and starts the 600 ms wait again. The write is due at 1000
  // ms, so at 999 ms there is still no file, though 600 ms have long passed since the first
  // change.
  executor_.advance(400ms);
  change_summaries_later(app_, [](store::SummarySettings& s) { connect_provider(s, "custom"); });
  executor_.advance(599ms);
  EXPECT_FALSE(on_disk());
  executor_.advance(1ms);
  ASSERT_TRUE(on_disk());
  // Both changes of the burst are in the one file.
  EXPECT_EQ(on_disk()->summaries.providers.size(), 2u);

  // A change naming a provider that is gone still saves.
  std::filesystem::remove(dir_ / "local.json");
  change_summaries_later(app_,
                         [](store::SummarySettings& s) { set_provider_address(s, "glm", "x"); });
  // "glm" was never connected, so the change alters nothing, yet the save is still scheduled and
  // the file is back after the full delay.
  executor_.advance(600ms);
  EXPECT_TRUE(on_disk());
}

}  // namespace
}  // namespace orvix_desktop::shell
