// The voice trial as the settings view holds it: which model it is started with, how its
// reports change the lines and the status, and stopping it.

#include "apps/desktop/src/windows/settings/voice_trial.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/windows/settings/settings_view.h"
#include "apps/desktop/tests/support/captured_log.h"
#include "apps/desktop/tests/windows/settings/settings_fixture.h"

namespace orvix_desktop::settings::testing {
namespace {

using Kind = TrialEvent::Kind;

// Stands in for the trial's own side: the hook starts no recognition but records its arguments and
// keeps the sending end and the stop flag, so a test plays the trial's reports by hand.
class VoiceTrialView : public SettingsFixture {
 protected:
  VoiceTrialView() {
    settings_deps(app).start_voice_trial =
        [this](kit::App& a, const orvix_core::models::SpeechModel& model,
               std::optional<std::string> language, std::filesystem::path folder) {
          // A record reads as id, language and folder with single spaces, "auto" standing for no
          // language.
          started.push_back(model.id + " " + language.value_or("auto") + " " + folder.string());
          auto [tx, rx] = kit::make_channel<TrialEvent>(a.executor());
          // Each start replaces the sender and the flag, so both belong to the latest trial only.
          sender.emplace(std::move(tx));
          stop = std::make_shared<std::atomic<bool>>(false);
          return VoiceTrial{.events = std::move(rx), .stop = stop};
        };
    build_settings_window(app, std::nullopt);
    settle();
  }
  template <class F>
  void on_view(F&& fn) {
    (void)app.update_window(
        kit::WindowHandle<Settings>(window()->id()),
        [&](Settings& v, kit::Window&, kit::Context<Settings>& cx) { fn(v, cx); });
    settle();
  }
  void try_it() {
    on_view([](Settings& v, kit::Context<Settings>& cx) { on_try_it_click(v, cx); });
  }
  // Needs a trial started before it, since `sender` is empty until the hook has run. Settling lets
  // the view apply the report before the test looks at it.
  void send(TrialEvent event) {
    sender->send(std::move(event));
    settle();
  }

  std::vector<std::string> started;
  std::optional<kit::Sender<TrialEvent>> sender;
  // Shared with the VoiceTrial handed out, so it can still be read once the view has let go of its
  // trial.
  std::shared_ptr<std::atomic<bool>> stop;
};

TEST_F(VoiceTrialView, StartsWithTheChosenModelElseTheOneForTheLanguage) {
  const std::string folder = (dir / "models").string();
  struct Case {
    std::optional<std::string> model;
    std::optional<std::string> language;
    std::string started;
  };
  // A known model wins over the language. With none stored, "ja" leads to the qwen model; an
  // unknown id counts as none, so "uk" leads to parakeet, which also serves when neither is set.
  const std::vector<Case> cases = {
      {"qwen3-asr-0.6b", "ja", "qwen3-asr-0.6b ja " + folder},
      {std::nullopt, "ja", "qwen3-asr-0.6b ja " + folder},
      {"not-in-the-catalogue", "uk", "parakeet-tdt-0.6b-v3 uk " + folder},
      {std::nullopt, std::nullopt, "parakeet-tdt-0.6b-v3 auto " + folder},
  };
  for (const Case& c : cases) {
    edit_store([&](orvix_core::store::Store& s) {
      s.transcription.model = c.model;
      s.transcription.language = c.language;
    });
    try_it();
    EXPECT_EQ(started.back(), c.started);
    // Ends this trial; otherwise the next click would change nothing and `started.back()` would
    // still hold this case's record.
    send({.kind = Kind::Done, .text = {}, .id = 0, .done = false});
  }
}

TEST_F(VoiceTrialView, ReportsChangeTheLinesAndTheStatus) {
  // Captures from trace level up, so the check for leaked words covers the most detailed messages
  // too.
  const desktop_test::CapturedLog log(spdlog::level::trace);
  try_it();
  EXPECT_EQ(view().trial_status.kind, TrialStatus::Kind::Starting);
  try_it();
  EXPECT_EQ(started.size(), 1u) << "a second click while a trial runs changes nothing";

  send({.kind = Kind::Listening, .text = {}, .id = 0, .done = false});
  EXPECT_EQ(view().trial_status.kind, TrialStatus::Kind::Listening);
  send({.kind = Kind::Line, .text = "hel", .id = 1, .done = false});
  // The same id 1 as the interim "hel", so the text is replaced rather than added as a second
  // entry.
  send({.kind = Kind::Line, .text = "hello there", .id = 1, .done = true});
  send({.kind = Kind::Line, .text = "", .id = 7, .done = false});  // a new empty line: ignored
  send({.kind = Kind::Line, .text = "um", .id = 2, .done = false});
  send({.kind = Kind::Line, .text = "", .id = 2, .done = true});  // withdrawn
  EXPECT_EQ(view().trial_lines,
            (std::vector<TrialLine>{{.text = "hello there", .id = 1, .done = true}}))
      << "an interim line and its final version are one entry";
  EXPECT_EQ(log.text().find("hello there"), std::string::npos) << "the trial's words stay out of "
                                                                  "the log";
  // The log carries only the length: "hello there" is 5 + 1 + 5 = 11 characters.
  EXPECT_NE(log.text().find("tried text characters=11"), std::string::npos) << log.text();

  send({.kind = Kind::Done, .text = {}, .id = 0, .done = false});
  EXPECT_EQ(view().trial_status.kind, TrialStatus::Kind::Idle);
  EXPECT_FALSE(view().trial);
  // The flag is set even though the trial ended by itself and nobody asked it to stop.
  EXPECT_TRUE(stop->load());
  EXPECT_EQ(view().trial_lines.size(), 1u) << "Done keeps the lines";

  // Again: the list starts empty, and a failure straight from Starting shows its text.
  try_it();
  EXPECT_TRUE(view().trial_lines.empty());
  send({.kind = Kind::Failed, .text = "no microphone", .id = 0, .done = false});
  EXPECT_EQ(view().trial_status,
            (TrialStatus{.kind = TrialStatus::Kind::Failed, .failure = "no microphone"}));
  EXPECT_FALSE(view().trial);
}

TEST_F(VoiceTrialView, StopAsksTheTrialAndLateReportsGoWithTheWindow) {
  on_view([](Settings& v, kit::Context<Settings>& cx) { stop_voice_trial(v, cx); });  // none runs
  try_it();
  on_view([](Settings& v, kit::Context<Settings>& cx) { stop_voice_trial(v, cx); });
  // Stopping only raises the flag; the view keeps the trial until a report ends it.
  EXPECT_TRUE(stop->load());
  EXPECT_TRUE(view().trial) << "the trial ends when it reports Done";

  app.close_window(window()->id());
  settle();
  // The test still owns the sending end, so a report can be sent after the window has closed.
  sender->send({.kind = Kind::Line, .text = "late", .id = 3, .done = true});
  sender.reset();  // the trial's thread ends
  settle();        // nothing to apply it to: dropped without harm
  EXPECT_EQ(settings_windows(), 0);
}

}  // namespace
}  // namespace orvix_desktop::settings::testing
