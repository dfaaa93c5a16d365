// The speech-model page of the settings window on the fake window system: each model state as
// its row draws it, what the language chips, model rows and switches store, the download
// buttons reaching the Models entity, and the voice trial's button and box.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/models/model_status.h"
#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/tests/windows/settings/settings_fixture.h"
#include "core/models/download_channel.h"
#include "core/models/models_folder.h"
#include "core/models/testing/sample_catalogue.h"
#include "core/models/verified_stamp.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/text/fonts.h"

namespace orvix_desktop::settings {
namespace {

namespace fs = std::filesystem;
namespace core_models = orvix_core::models;
using settings::TrialEvent;

// These ids serve three ways: as the model value in the store, as the element id of a model's row,
// and as the suffix of its download-, cancel-, remove- and status- elements.
constexpr const char* kParakeet = "parakeet-tdt-0.6b-v3";
constexpr const char* kQwen = "qwen3-asr-0.6b";
constexpr kit::Color kFailureText = ui::palette::hex(0xFF8A80);

// Matches a whole text, not a part of one, so an expected label must be given exactly as drawn.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

// The settings window with download threads the test drives by hand and a voice trial whose
// reports the test sends.
class ModelsPage : public settings::testing::SettingsFixture {
 protected:
  // What one start_download call was given and returned. The handle shares its channel and cancel
  // flag with the copy the Models entity got, so a test can play the thread's side and see a
  // cancel arrive.
  struct Started {
    std::string file_id;
    core_models::DownloadHandle handle;
    std::function<void()> notify;
  };

  // Both sets of dependencies are replaced before the window is built, so no press can reach a
  // real download or microphone. The Models entity takes a whole new deps object; the settings
  // page takes a copy with one function changed.
  ModelsPage() {
    models_ = models::models_entity(app);
    app.update(*models_, [&](models::Models& m, kit::Context<models::Models>&) {
      m.deps = std::make_shared<const models::ModelsDeps>(models::ModelsDeps{
          .catalogue = &core_models::sample_catalogue(),
          .folder = [d = dir] { return d / "models"; },
          .start_download =
              [this](const core_models::SpeechModel& m, fs::path, std::function<void()> notify) {
                // A fresh channel and a cancel flag that starts false for each file, so two
                // downloads never share events or a cancel.
                core_models::DownloadHandle handle{std::make_shared<core_models::DownloadChannel>(),
                                                   std::make_shared<std::atomic<bool>>(false)};
                // The handle is copied because it is also returned below; notify has no other user
                // here and is moved. The position in started_ is the thread number that send()
                // takes.
                started_.push_back({m.id, handle, std::move(notify)});
                return handle;
              }});
    });
    // Copies the global and changes only start_voice_trial, so whatever else the fixture put there
    // stays in force.
    auto deps = app.global<settings::SettingsDeps>();
    deps.start_voice_trial = [this](kit::App&, const core_models::SpeechModel& model,
                                    std::optional<std::string>, fs::path) {
      trials_.push_back(model.id);
      // Each trial gets its own channel and stop flag, and the members keep only the latest: after
      // a second start, report() and trial_stop_ no longer reach the first.
      auto [tx, rx] = kit::make_channel<TrialEvent>(executor);
      trial_sender_ = tx;
      trial_stop_ = std::make_shared<std::atomic<bool>>(false);
      return settings::VoiceTrial{std::move(rx), trial_stop_};
    };
    app.set_global(std::move(deps));
    settings::build_settings_window(app, std::nullopt);
    settle();
    // Tall enough that the whole page is in view without scrolling.
    host().resize({560, 1400});
    settle();
  }

  const core_models::Catalogue& catalogue() { return core_models::sample_catalogue(); }
  // Relies on Parakeet being the first speech model of the sample catalogue; the tests pair this
  // model with the id in kParakeet.
  const core_models::SpeechModel& parakeet() { return catalogue().speech.at(0); }

  // A complete, checked file as a finished download leaves it (sparse: only its size counts).
  void put_verified(const core_models::SpeechModel& model) {
    // The stream does not create folders, so dir / "models" must exist already; without it no file
    // is made and resize_file throws.
    const fs::path file = core_models::final_path(model, dir / "models");
    std::ofstream(file, std::ios::binary).put('x');
    fs::resize_file(file, model.size);
    // The hash is the catalogue's own and nothing here hashes the padded file. A failed ASSERT
    // leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(core_models::write_verified_stamp(model, dir / "models", model.sha256));
  }
  // Both files of Parakeet v3 on disk; the Models entity is told, as a finished download does.
  void parakeet_ready() {
    put_verified(parakeet());
    put_verified(catalogue().voice_activity);
    // Files put on disk behind the entity's back change no row until it looks again, so the check
    // runs after both are in place.
    app.update(*models_, [](models::Models& m, kit::Context<models::Models>& cx) {
      models::check_model_files(m, cx);
    });
    settle();
  }
  // Plays one step of a download thread: the event is queued first and notify called after it, so
  // that the woken reader finds something to take. An index no download has reached throws from
  // at().
  void send(std::size_t thread, core_models::DownloadEvent event) {
    started_.at(thread).handle.events->send(std::move(event));
    started_.at(thread).notify();
    settle();
  }
  // Needs a started trial: before the first press that starts one there is no sender, and the
  // assertion ends the helper.
  void report(TrialEvent event) {
    ASSERT_TRUE(trial_sender_);
    (void)trial_sender_->send(std::move(event));
    settle();
  }
  // A missing element is recorded as a failure, but the test goes on with an empty div, so callers
  // can chain style() without a null check. The div is static because a reference to it is
  // returned.
  const kit::Element& element(const std::string& id) {
    const kit::Element* e = find(kit::ElementId(id));
    EXPECT_NE(e, nullptr) << id;
    static const kit::Element none = kit::div();
    return e != nullptr ? *e : none;
  }
  // Every text inside the status element, so comparing with a one-entry vector also proves that
  // nothing else is drawn there.
  std::vector<std::string> status(const std::string& model_id) {
    return texts(kit::ElementId("status-" + model_id));
  }

  std::optional<kit::Entity<models::Models>> models_;
  std::vector<Started> started_;
  std::vector<std::string> trials_;
  std::optional<kit::Sender<TrialEvent>> trial_sender_;
  std::shared_ptr<std::atomic<bool>> trial_stop_;
};

TEST_F(ModelsPage, EachModelStateDrawsItsStatusAndButton) {
  // A std::string, so that "download-" + row joins text; with two plain character pointers it
  // would not compile.
  const std::string row = kParakeet;
  // Missing: nothing on disk.
  EXPECT_EQ(status(row), std::vector<std::string>{"Not downloaded"});
  EXPECT_TRUE(contains(texts(kit::ElementId("download-" + row)), "Download \u00B7 739 MB"));
  EXPECT_TRUE(
      contains(texts(kit::ElementId(std::string("download-") + kQwen)), "Download \u00B7 850 MB"));

  // Downloading: the voice-activity file comes first and counts against the joint total.
  press(kit::ElementId("download-" + row));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].file_id, catalogue().voice_activity.id);
  // Progress is measured against both files together: joint / 2 bytes of the first file read as
  // 50%, though that file is only part of the total.
  const std::uint64_t joint = catalogue().voice_activity.size + parakeet().size;
  send(0, core_models::DownloadProgress{joint / 2});
  EXPECT_EQ(status(row), std::vector<std::string>{"Downloading \u00B7 50%"});
  EXPECT_NE(find(kit::ElementId("cancel-" + row)), nullptr);
  EXPECT_EQ(find(kit::ElementId("download-" + row)), nullptr);

  // Failed: the text in the failure colour, and Download is back.
  send(0, core_models::DownloadFailed{"the server closed the connection"});
  EXPECT_EQ(status(row),
            std::vector<std::string>{"Download failed: the server closed the connection"});
  EXPECT_EQ(element("status-" + row).style().text.color, kFailureText);
  EXPECT_NE(find(kit::ElementId("download-" + row)), nullptr);

  // Ready: both files checked on disk.
  app.update(*models_, [](models::Models& m, kit::Context<models::Models>& cx) {
    // Drops the failure recorded by the event above, so the next status comes from the files
    // alone. The change is made directly, so cx.notify() has to announce it.
    m.failures.clear();
    cx.notify();
  });
  parakeet_ready();
  EXPECT_EQ(status(row), std::vector<std::string>{"On this computer"});
  EXPECT_TRUE(contains(texts(kit::ElementId("remove-" + row)), "Remove"));
}

TEST_F(ModelsPage, ModelFileWithoutTheVoiceActivityFileIsNotDownloaded) {
  put_verified(parakeet());
  settle();
  EXPECT_EQ(status(kParakeet), std::vector<std::string>{"Not downloaded"});
  EXPECT_NE(find(kit::ElementId(std::string("download-") + kParakeet)), nullptr);
}

TEST_F(ModelsPage, CancelAndRemoveReachTheModels) {
  const std::string row = kParakeet;
  press(kit::ElementId("download-" + row));
  ASSERT_EQ(started_.size(), 1u);
  press(kit::ElementId("cancel-" + row));
  // Cancel raises the flag the thread would watch and forgets the download at once; no closing
  // event is sent here, and the row is back to its first state.
  EXPECT_TRUE(started_[0].handle.cancel->load());
  EXPECT_TRUE(app.read(*models_).downloads.empty());
  EXPECT_EQ(status(row), std::vector<std::string>{"Not downloaded"});

  parakeet_ready();
  press(kit::ElementId("remove-" + row));
  EXPECT_FALSE(fs::exists(core_models::final_path(parakeet(), dir / "models")));
  // Remove deletes the model's own file and leaves the voice-activity file, so the status below
  // comes from the missing model alone.
  EXPECT_TRUE(fs::exists(core_models::final_path(catalogue().voice_activity, dir / "models")));
  EXPECT_EQ(status(row), std::vector<std::string>{"Not downloaded"});
  EXPECT_TRUE(store().transcription.model == std::nullopt) << "removing chooses nothing";
}

TEST_F(ModelsPage, LanguageChipsStoreTheLanguageAndGiveUpModelsThatDoNotKnowIt) {
  // An empty language stands for the "auto" chip, and an empty model means none was picked, in
  // which case the page still draws one row as chosen.
  struct Case {
    const char* name;
    std::optional<std::string> language_before;
    std::optional<std::string> model_before;
    const char* chip;
    std::optional<std::string> language_after;
    std::optional<std::string> model_after;
    const char* chosen_after;  // the row drawn as chosen
  };
  // First case traced: with Parakeet stored, "ja" is saved as the language, the model is cleared
  // because Parakeet does not know Japanese, and the border moves to Qwen. An id the catalogue
  // lacks is kept in the store, while the border goes to a model that knows the language.
  const std::vector<Case> cases = {
      {"japanese drops parakeet", std::nullopt, kParakeet, "ja", "ja", std::nullopt, kQwen},
      {"german keeps qwen", std::nullopt, kQwen, "de", "de", kQwen, kQwen},
      {"auto keeps the model", "ja", kQwen, "auto", std::nullopt, kQwen, kQwen},
      {"auto never clears", "en", kParakeet, "auto", std::nullopt, kParakeet, kParakeet},
      {"the selected chip again still saves", "ru", std::nullopt, "ru", "ru", std::nullopt,
       kParakeet},
      {"unknown stored model stays", std::nullopt, "gone-model", "ko", "ko", "gone-model", kQwen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one window and store, so both fields are set each time, or a case would
    // start from the result of the one before.
    edit_store([&](orvix_core::store::Store& s) {
      s.transcription.language = c.language_before;
      s.transcription.model = c.model_before;
    });
    // With the old file gone, on_disk() can only find what this press wrote. That is what proves
    // the "ru" case, where the stored values do not change but a save must still happen.
    fs::remove(dir / "local.json");
    press(c.chip);
    EXPECT_EQ(store().transcription.language, c.language_after);
    EXPECT_EQ(store().transcription.model, c.model_after);
    auto saved = on_disk();
    ASSERT_TRUE(saved) << "written at once";
    EXPECT_EQ(saved->transcription.language, c.language_after);
    EXPECT_EQ(saved->transcription.model, c.model_after);
    // The chip is drawn selected, and the chosen row carries the accent border.
    EXPECT_EQ(element(c.chip).style().background->color, ui::palette::kText);
    // The drawn choice is checked apart from the stored one, since they differ when the model is
    // empty or unknown.
    EXPECT_EQ(element(c.chosen_after).style().border_color, ui::palette::kBlue);
  }
}

// A language whose script no font on this machine draws is named in Latin letters, never drawn
// as empty boxes; with a font it keeps its own name.
TEST_F(ModelsPage, LanguageChipsFallBackToLatinLettersWithoutAFont) {
  // The expected name is worked out from the fonts of the machine running the test, so it holds
  // with or without them.
  for (const auto& [code, own, latin] :
       {std::tuple{"zh", "中文", "Chinese"}, {"ja", "日本語", "Japanese"}, {"ko", "한국어", "Korean"}}) {
    SCOPED_TRACE(code);
    const auto shown = texts(kit::ElementId(code));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], kit::fonts_cover(own) ? own : latin);
  }
  EXPECT_EQ(texts(kit::ElementId("de")), std::vector<std::string>{"Deutsch"});
}

TEST_F(ModelsPage, RowsOfModelsThatDoNotKnowTheLanguageAreDimAndTakeNoClicks) {
  // Nothing stored: auto selected, both rows offered, Parakeet chosen.
  EXPECT_EQ(element("auto").style().background->color, ui::palette::kText);
  EXPECT_EQ(element(kParakeet).style().border_color, ui::palette::kBlue);
  EXPECT_EQ(element(kQwen).style().opacity, 1.0f);
  // Qwen is stored first so that the later press on the dim Parakeet row has a different value to
  // overwrite if it were taken.
  press(kQwen);
  EXPECT_EQ(store().transcription.model, kQwen);
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->transcription.model, kQwen);

  press("ja");
  EXPECT_EQ(element(kParakeet).style().opacity, 0.45f);
  EXPECT_EQ(element(kQwen).style().opacity, 1.0f);
  press(kParakeet);
  EXPECT_EQ(store().transcription.model, kQwen);
}

TEST_F(ModelsPage, TranscriptSwitchesFlipTheStoredValueAndSaveAtOnce) {
  // Fresh store: the window opens by itself (keep_window_closed false), asks are not accepted.
  press("open-by-itself");
  // The switch is worded the opposite way to the field: turning "open by itself" off stores
  // keep_window_closed as true, and the second press below brings it back to false.
  EXPECT_TRUE(store().transcription.keep_window_closed);
  EXPECT_TRUE(on_disk()->transcription.keep_window_closed);
  press("accept-asks");
  EXPECT_TRUE(store().transcription.accept_asks);
  EXPECT_TRUE(on_disk()->transcription.accept_asks);
  press("open-by-itself");
  EXPECT_FALSE(on_disk()->transcription.keep_window_closed);
}

TEST_F(ModelsPage, VoiceTrialWaitsForTheChosenModelThenShowsWhatItHears) {
  // Not downloaded: the button names the model and takes no clicks.
  EXPECT_TRUE(contains(texts(kit::ElementId("try-it")), "Download Parakeet v3 first"));
  EXPECT_TRUE(contains(texts(kit::ElementId("trial-box")),
                       "Speak for up to 30 seconds and see what Parakeet v3 makes of it. "
                       "Nothing is kept."));
  press("try-it");
  EXPECT_TRUE(trials_.empty());

  parakeet_ready();
  press("try-it");
  // Ends the test if no trial began, since the reports below need its sender.
  ASSERT_EQ(trials_, std::vector<std::string>{kParakeet});
  EXPECT_EQ(texts(kit::ElementId("trial-status")),
            std::vector<std::string>{"Starting Parakeet v3\u2026"});
  EXPECT_NE(find("try-stop"), nullptr);

  report({.kind = TrialEvent::Kind::Listening});
  EXPECT_EQ(texts(kit::ElementId("trial-status")),
            std::vector<std::string>{"Listening. Speak now."});
  report({.kind = TrialEvent::Kind::Line, .text = "hello there", .id = 1, .done = true});
  EXPECT_EQ(find("trial-status"), nullptr) << "the hint goes once something is heard";
  EXPECT_TRUE(contains(texts(kit::ElementId("trial-box")), "hello there"));

  press("try-stop");
  // Stop only raises the flag; the page goes on reading the channel, so the failure reported next
  // is still shown and the button returns to "Try it".
  EXPECT_TRUE(trial_stop_->load());
  report({.kind = TrialEvent::Kind::Failed, .text = "the microphone is in use"});
  EXPECT_EQ(texts(kit::ElementId("trial-status")),
            std::vector<std::string>{"the microphone is in use"});
  EXPECT_EQ(element("trial-status").style().text.color, kFailureText);
  EXPECT_TRUE(contains(texts(kit::ElementId("try-it")), "Try it"));
}

}  // namespace
}  // namespace orvix_desktop::settings
