// The settings window on the fake window system: opening or raising it, its pages and what each
// control does to the store and to "local.json".

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/text_input/text_input.h"
#include "apps/desktop/src/windows/settings/provider_models.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "apps/desktop/tests/windows/settings/settings_fixture.h"

namespace orvix_desktop::settings::testing {
namespace {

using namespace std::chrono_literals;
namespace store = orvix_core::store;

// Compares whole texts: "Connect a provider" is not found in "Connect a provider below, then pick
// its models."
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

class SettingsWindow : public SettingsFixture {};

// Follows one window through its life. Asking with no page leaves an open window on its page and
// starts a new one on Transcription; asking with a page turns the open window to it.
TEST_F(SettingsWindow, OneWindowThatOpensOnTranscriptionAndIsBroughtForward) {
  build_settings_window(app, std::nullopt);
  settle();
  ASSERT_EQ(settings_windows(), 1);
  EXPECT_EQ(host().options.title, "Settings");
  EXPECT_EQ(host().options.size, (kit::Size{560, 600}));
  EXPECT_EQ(host().options.min_size, (kit::Size{480, 420}));
  EXPECT_EQ(view().tab, shell::SettingsTab::Transcription);

  // Leaves the first page, so that the later turn to Summaries is a real change.
  press("tab-call");
  EXPECT_EQ(view().tab, shell::SettingsTab::Call);
  // Made inactive first, so that the check for active below can pass only if the window was raised
  // again.
  host().set_active(false);
  // The summary tab's set-up button turns the open window to Summaries and raises it.
  build_settings_window(app, shell::SettingsTab::Summaries);
  settle();
  EXPECT_EQ(settings_windows(), 1);
  EXPECT_EQ(view().tab, shell::SettingsTab::Summaries);
  EXPECT_TRUE(host().active);
  // Ctrl+, only brings it forward.
  host().set_active(false);
  build_settings_window(app, std::nullopt);
  settle();
  EXPECT_EQ(settings_windows(), 1);
  EXPECT_EQ(view().tab, shell::SettingsTab::Summaries);
  EXPECT_TRUE(host().active);

  // Closed, the next window starts again on the page it is asked for.
  app.close_window(window()->id());
  settle();
  // The closed window stood on Summaries, so Recordings here shows that the new window takes the
  // page from the request.
  build_settings_window(app, shell::SettingsTab::Recordings);
  settle();
  EXPECT_EQ(view().tab, shell::SettingsTab::Recordings);
  EXPECT_TRUE(contains(texts(), "Record offers first"));
}

// The usual 560 by 600 fits neither way on 500 by 400, so both sides shrink to the display, the
// height even below the usual minimum of 420.
TEST_F(SettingsWindow, SmallerDisplayGivesItsSize) {
  windows.set_displays({kit::Display{
      .id = 1, .name = "small", .bounds = {{0, 0}, {500, 400}}, .scale = 1.0, .primary = true}});
  build_settings_window(app, std::nullopt);
  settle();
  EXPECT_EQ(host().options.size, (kit::Size{500, 400}));
}

TEST_F(SettingsWindow, EachControlChangesTheStoreAndWritesItAtOnce) {
  // One row is one press. The same reader is applied to the store in memory and to the file, so
  // both are held to the same expected value.
  struct Case {
    const char* id;
    shell::SettingsTab tab;
    std::function<bool(const store::Store&)> field;
    bool expected;
  };
  // Fresh store: hold to talk, muted beep and caption line on; the rest off.
  const std::vector<Case> cases = {
      {"hold-to-talk", shell::SettingsTab::Call,
       [](const store::Store& s) { return s.call.hold_to_talk; }, false},
      {"muted-beep", shell::SettingsTab::Call,
       [](const store::Store& s) { return s.call.muted_beep; }, false},
      {"caption-line", shell::SettingsTab::Call,
       [](const store::Store& s) { return s.call.caption_line; }, false},
      {"video-each", shell::SettingsTab::Call,
       [](const store::Store& s) { return s.call.bubble_each; }, true},
      {"video-each", shell::SettingsTab::Call,
       [](const store::Store& s) { return s.call.bubble_each; },
       true},  // the selected pill again still writes
      {"video-follow", shell::SettingsTab::Call,
       [](const store::Store& s) { return s.call.bubble_each; }, false},
      {"first-screen", shell::SettingsTab::Recordings,
       [](const store::Store& s) { return s.recording.screen_first; }, true},
      {"first-audio", shell::SettingsTab::Recordings,
       [](const store::Store& s) { return s.recording.screen_first; }, false},
      {"each-voice", shell::SettingsTab::Recordings,
       [](const store::Store& s) { return s.recording.each_voice; }, true},
      {"hold-to-talk", shell::SettingsTab::Call,
       [](const store::Store& s) { return s.call.hold_to_talk; }, true},
  };
  build_settings_window(app, shell::SettingsTab::Call);
  settle();
  // The rows share one store, so their order matters. Hold to talk goes from on to off in the
  // first row and back on in the last; the video choice goes each, each again, then follow, giving
  // true, true, false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // With the old file gone, a file found after the press must come from that press, even when
    // the value did not change.
    std::filesystem::remove(dir / "local.json");
    if (view().tab != c.tab) build_settings_window(app, c.tab);
    settle();
    press(c.id);
    EXPECT_EQ(c.field(store()), c.expected);
    // The fake clock has not been advanced since the press, so a save that waited for a delay
    // would be missing here.
    auto saved = on_disk();
    ASSERT_TRUE(saved) << "written at once";
    EXPECT_EQ(c.field(*saved), c.expected);
  }
}

TEST_F(SettingsWindow, SwitchDrawsTheStoredValue) {
  build_settings_window(app, shell::SettingsTab::Call);
  settle();
  // Finds the row anew at each call, because the knob's place is only known from a fresh layout.
  // More than 8 units from the track's left edge counts as the end, that is, on.
  auto knob_at_end = [&] {
    // The row's first child holds the switch, whose track lines its knob up at the start or end.
    const kit::Element* row = find("hold-to-talk");
    const kit::Element& track = row->child_elements().at(0).child_elements().at(0);
    const kit::Element& knob = track.child_elements().at(0);
    return knob.bounds().origin.x > track.bounds().origin.x + 8;
  };
  EXPECT_TRUE(knob_at_end());
  press("hold-to-talk");
  EXPECT_FALSE(knob_at_end());
}

// Each click has to flip the value in the store, not the one last drawn. From on, the two clicks
// give off, then on; if both worked from the drawn "on", both would write off and the test would
// fail.
TEST_F(SettingsWindow, TwoClicksBeforeTheWindowDrawsAgainBothCount) {
  build_settings_window(app, shell::SettingsTab::Call);
  settle();
  const kit::Element* row = find("muted-beep");
  ASSERT_NE(row, nullptr);
  // Worked out once before the clicks, since another find would lay the window out between them.
  const kit::Point middle{row->bounds().origin.x + 20, row->bounds().origin.y + 10};
  host().click(middle);  // no render between the two clicks
  host().click(middle);
  settle();
  EXPECT_TRUE(store().call.muted_beep);
  EXPECT_TRUE(on_disk()->call.muted_beep);
}

TEST_F(SettingsWindow, InstructionsReachTheStoreAtOnceAndTheFileAfterTheLastKeystroke) {
  build_settings_window(app, shell::SettingsTab::Summaries);
  settle();
  const auto field = view().instructions_input;
  // Goes through the field's own text entry with no range given, so the second call adds to the
  // first: "Keep " and then "it short".
  auto type = [&](const std::string& text) {
    app.update(field, [&](text_input::TextInput& t, kit::Context<text_input::TextInput>& cx) {
      t.replace_text_in_range(std::nullopt, text, cx);
    });
    settle();
  };
  type("Keep ");
  // Shows that each keystroke restarts the wait. The second text comes at 300 ms, so the save is
  // due at 900 ms; a timer left running from the first would have written at 600 ms, before the
  // check at 899 ms.
  executor.advance(300ms);
  type("it short");
  EXPECT_EQ(store().summaries.instructions, "Keep it short");
  executor.advance(599ms);
  EXPECT_FALSE(on_disk()) << "nothing written before 600 ms after the last keystroke";
  executor.advance(1ms);
  settle();
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->summaries.instructions, "Keep it short");

  // A long paste is cut at 500 characters by the field.
  app.update(field, [&](text_input::TextInput& t, kit::Context<text_input::TextInput>& cx) {
    // Emptied first, so that the 500 characters kept are all from the paste; the 13 of "Keep it
    // short" would otherwise take part of the room.
    t.set_text("", cx);
  });
  type(std::string(600, 'x'));
  EXPECT_EQ(store().summaries.instructions, std::string(500, 'x'));
}

TEST_F(SettingsWindow, NewWindowStartsFromTheStoredTexts) {
  // Stored before the window is built, because this test is about what the fields are first filled
  // with. The custom address comes second in the list, after a provider with an empty one, so it
  // has to be picked by its id.
  edit_store([](store::Store& s) {
    s.summaries.instructions = "In English.";
    s.summaries.providers = {{"openai", "", {}}, {"custom", "http://127.0.0.1:8080/v1", {}}};
  });
  build_settings_window(app, std::nullopt);
  settle();
  EXPECT_EQ(app.read(view().instructions_input).text(), "In English.");
  EXPECT_EQ(app.read(view().custom_address_input).text(), "http://127.0.0.1:8080/v1");
  EXPECT_EQ(*app.read(view().custom_address_input).placeholder, "https://openrouter.ai/api/v1");
  EXPECT_EQ(app.read(view().custom_address_input).max_chars, 300u);
  EXPECT_EQ(*app.read(view().model_name_input).placeholder, "Model name");
  EXPECT_EQ(app.read(view().model_name_input).max_chars, 120u);
}

TEST_F(SettingsWindow, SummariesPageOffersTheProvidersNotConnected) {
  build_settings_window(app, shell::SettingsTab::Summaries);
  settle();
  {
    SCOPED_TRACE("none connected");
    const auto all = texts();
    EXPECT_TRUE(contains(all, "Connect a provider below, then pick its models."));
    EXPECT_FALSE(contains(all, "The model marked \u25CF writes the summaries."));
    const kit::Element* chips = find("connect-chips");
    ASSERT_NE(chips, nullptr);
    // Seven chips for the seven provider ids that the last block of this test connects.
    EXPECT_EQ(chips->child_elements().size(), 7u);
  }
  press("connect-anthropic");
  EXPECT_EQ(store().summaries.providers.size(), 1u);
  // A connected provider leaves the chips, so the same press cannot add it twice.
  EXPECT_EQ(find("connect-anthropic"), nullptr);
  EXPECT_FALSE(on_disk()) << "provider changes are saved after the delay";
  // Unlike the switches, a provider change waits for the same 600 ms as typed text.
  executor.advance(600ms);
  settle();
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->summaries.providers.at(0).id, "anthropic");

  {
    SCOPED_TRACE("a stored summarizer that no set-up has: the first set-up is marked");
    edit_store([](store::Store& s) {
      s.summaries.providers = {{"anthropic", "", {}},
                               {"openai", "", {{7, "gpt-5", std::nullopt}, {8, "o3", "high"}}}};
      // 99 matches neither set-up 7 nor 8, so the mark falls to the first set-up found. The first
      // provider has none, which makes that 7, under the second provider.
      s.summaries.summarizer = 99;
    });
    const auto all = texts();
    EXPECT_TRUE(contains(all, "The model marked \u25CF writes the summaries."));
    EXPECT_TRUE(contains(all, "gpt-5"));
    EXPECT_TRUE(contains(all, "o3"));
    // The summarizer's row is the lit one.
    EXPECT_EQ(find(kit::ElementId("model-row", 7))->style().background->color,
              ui::palette::hex(0x22242B));
    EXPECT_EQ(find(kit::ElementId("model-row", 8))->style().background->color,
              ui::palette::hex(0x141519));
  }
  {
    SCOPED_TRACE("every provider connected: no heading, no chips");
    edit_store([](store::Store& s) {
      s.summaries.providers.clear();
      // Connects every id there is to offer, which leaves nothing for the chips to show.
      for (const char* id :
           {"openai", "anthropic", "deepseek", "glm", "gemini", "openrouter", "custom"}) {
        s.summaries.providers.push_back({id, "", {}});
      }
    });
    EXPECT_FALSE(contains(texts(), "Connect a provider"));
    EXPECT_EQ(find("connect-chips"), nullptr);
  }
}

TEST_F(SettingsWindow, RecordingsFolderFromThePromptAndBackToTheDefault) {
  build_settings_window(app, shell::SettingsTab::Recordings);
  settle();
  EXPECT_EQ(find("folder-default"), nullptr) << "offered only when a folder is stored";

  press("folder-change");
  // The prompt stays open until the test calls the kept answer, so a test decides when, and
  // whether, the user replies.
  ASSERT_EQ(folder_prompts.size(), 1u);
  // No folder means the prompt was cancelled: the store keeps its value and no file is written.
  folder_prompts.back()(std::nullopt);  // cancelled
  settle();
  EXPECT_FALSE(store().recording.folder);
  EXPECT_FALSE(on_disk());

  press("folder-change");
  folder_prompts.back()((dir / "rec").string());
  settle();
  EXPECT_EQ(store().recording.folder, (dir / "rec").string());
  // No clock advance comes before this check: a chosen folder is saved at once, like a switch.
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->recording.folder, (dir / "rec").string());

  press("folder-show");
  ASSERT_EQ(shown_folders.size(), 1u);
  // Either variable may change which folder is shown, so the exact path is checked only when both
  // are unset. That a folder was shown is checked regardless.
  if (std::getenv("ORVIX_DATA_DIR") == nullptr && std::getenv("YANTCALL_DATA_DIR") == nullptr) {
    EXPECT_EQ(shown_folders.back(), (dir / "rec").string());
  }

  press("folder-default");
  EXPECT_FALSE(store().recording.folder);
  EXPECT_FALSE(on_disk()->recording.folder);

  // An answer that comes after the window closed is dropped.
  press("folder-change");
  app.close_window(window()->id());
  settle();
  // The kept answer outlives its window, so calling it now must find the window gone and leave the
  // store as it was.
  folder_prompts.back()((dir / "late").string());
  settle();
  EXPECT_FALSE(store().recording.folder);
}

TEST_F(SettingsWindow, TabButtonsAndModelTestResults) {
  build_settings_window(app, std::nullopt);
  settle();
  // Summaries comes twice because pressing the tab already shown has to leave it shown.
  const std::vector<std::pair<const char*, shell::SettingsTab>> tabs = {
      {"tab-summaries", shell::SettingsTab::Summaries},
      {"tab-summaries", shell::SettingsTab::Summaries},
      {"tab-call", shell::SettingsTab::Call},
      {"tab-transcription", shell::SettingsTab::Transcription}};
  for (const auto& [id, tab] : tabs) {
    press(id);
    EXPECT_EQ(view().tab, tab) << id;
  }
  EXPECT_FALSE(on_disk()) << "the page shown is never stored";

  (void)app.update_window(
      kit::WindowHandle<Settings>(window()->id()),
      [](Settings& v, kit::Window&, kit::Context<Settings>& cx) {
        using orvix_core::summarize::LlmError;
        // Results are kept by set-up id and the latest one wins: 5 fails and then passes, so it
        // ends as passed with no failure text, while 6 keeps its own "timed out".
        settings::store_test_result(v, 5, std::unexpected(LlmError("no key: refused")), cx);
        // Empty braces make an expected that holds a value, which stands for a passed test.
        settings::store_test_result(v, 5, {}, cx);
        settings::store_test_result(v, 6, std::unexpected(LlmError("timed out")), cx);
      });
  using settings::TestState;
  EXPECT_EQ(view().model_tests.at(5), (TestState{.kind = TestState::Kind::Passed, .failure = {}}));
  EXPECT_EQ(view().model_tests.at(6),
            (TestState{.kind = TestState::Kind::Failed, .failure = "timed out"}));
}

}  // namespace
}  // namespace orvix_desktop::settings::testing
