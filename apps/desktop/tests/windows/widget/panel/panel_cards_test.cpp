// The widget panel's cards: recording, transcript request, poke, hint, the transcript chooser and
// the captions card; their texts, buttons, sizes and what the buttons do.
#include <gtest/gtest.h>

#include "apps/desktop/src/ui/icon.h"
#include "apps/desktop/src/windows/widget/panel/panel_frame.h"
#include "apps/desktop/src/windows/widget/panel/panel_texts.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "apps/desktop/tests/windows/widget/widget_render_fixture.h"
#include "core/models/speech_model.h"
#include "core/models/testing/sample_catalogue.h"

namespace orvix_desktop::widget {
namespace {

using call_window::testing::has_text;
using call_window::testing::texts_of;
using call_window::testing::uses_icon;
using Kind = PanelMode::Kind;

// The call and its members refer to models by pointer, so tests store this result directly in
// their fields.
const orvix_core::models::SpeechModel* model(std::string_view id) {
  return orvix_core::models::model_by_id(orvix_core::models::sample_catalogue(), id);
}

// The card's content: its one child.
const kit::Element& content(const kit::Element& laid_out) {
  // Needs a tree that holds a card with a child, as neither is checked. The reference points into
  // that tree: a temporary tree may be used within one expression, while tests that look several
  // times keep it in `root`.
  return laid_out.find("card")->child_elements()[0];
}

// Tests lay out one mode with laid_out_panel to look at it, or set `panel` and call open_widget to
// click in it. Two logs tell where a click went: `log` holds requests such as panel changes and
// settings, `engine->log` the commands given to the call's engine.
class PanelCards : public testing::WidgetRenderTest {};

TEST_F(PanelCards, TheRecordingCardNamesTheRecorderOrTimesTheOwnRecording) {
  EXPECT_TRUE(content(laid_out_panel({Kind::Recording, {}})).child_elements().empty())
      << "no recording: an empty card";
  update_call([](call::Call& c, auto&) {
    // The leading blanks and the surname check that the card trims the name and keeps its first
    // word.
    c.recording = call::Recording{.identity = "ann:1", .name = "  Ann Lee", .screen = true};
  });
  EXPECT_EQ(texts_of(content(laid_out_panel({Kind::Recording, {}}))),
            (std::vector<std::string>{"Ann is recording their screen. Only Ann can stop it."}));

  // Taken from the fake clock, so the time shown moves just when the test advances it.
  const call::Instant started = app.executor().now();
  update_call([&](call::Call& c, auto&) {
    c.recording = call::Recording{.identity = "me:1",
                                  .name = "Me",
                                  .path = std::pair{std::string("/rec/call.m4a"), 0},
                                  .started = started};
  });
  executor.advance(std::chrono::seconds(75));
  kit::Element root = laid_out_panel({Kind::Recording, {}});
  EXPECT_EQ(texts_of(content(root)),
            (std::vector<std::string>{"Recording", "audio · 1:15", "Stop"}));
  // Half the height of 38 gives fully rounded ends.
  EXPECT_FLOAT_EQ(root.find("card")->style().radii.top_left, 19) << "a pill of height 38";
  // 75 seconds have already passed, so this brings the total to 3725: one hour, 2 minutes and 5
  // seconds, which is where the hour field appears.
  executor.advance(std::chrono::seconds(3725 - 75));
  EXPECT_TRUE(has_text(laid_out_panel({Kind::Recording, {}}), "audio · 1:02:05"));

  panel = PanelMode{Kind::Recording, {}};
  open_widget();
  click_in_widget("stop-recording");
  // Stopping goes to the engine and asks for no panel change, hence the empty `log` below.
  EXPECT_EQ(engine->log.back(), "set_recording");
  EXPECT_TRUE(log.empty()) << "the panel stays open";
}

// An ask's kind picks its sentence and its yes button, while "Not now" is shared. Names are cut to
// the first word, and declining clears the request from the call, which empties the card.
TEST_F(PanelCards, RequestsAndPokesAskWithTheirOwnWords) {
  struct Case {
    call::AskKind kind;
    std::string text;
    std::string yes;
  };
  const std::vector<Case> cases = {
      {call::AskKind::Transcribe, "Ann asks your computer to transcribe", "Accept"},
      {call::AskKind::TakeOver, "Ann asks your computer to take over", "Accept"},
      {call::AskKind::CarryOn, "Ann left. Transcribe here?", "Transcribe"},
  };
  for (const Case& c : cases) {
    // Each case replaces the ask left by the one before.
    update_call([&](call::Call& call, auto&) {
      call.transcript_ask =
          call::TranscriptAsk{.identity = "ann:1", .name = "Ann Lee", .kind = c.kind};
    });
    EXPECT_EQ(texts_of(content(laid_out_panel({Kind::TranscriptAsk, {}}))),
              (std::vector<std::string>{c.text, c.yes, "Not now"}));
  }
  update_call([](call::Call& c, auto&) {
    c.poke = call::PokeInvitation{
        .room = "r2", .room_name = "Design", .from = "Bob Stone", .back = true};
  });
  EXPECT_EQ(texts_of(content(laid_out_panel({Kind::Poke, {}}))),
            (std::vector<std::string>{"Bob wants you back in Design", "Go back", "Not now"}));

  panel = PanelMode{Kind::Poke, {}};
  open_widget();
  click_in_widget("poke-no");
  EXPECT_FALSE(read().poke.has_value());
  EXPECT_TRUE(content(laid_out_panel({Kind::Poke, {}})).child_elements().empty());

  // The widget opened above is reused; changing `panel` is enough for the next click to find the
  // new card's button.
  panel = PanelMode{Kind::TranscriptAsk, {}};
  click_in_widget("prompt-no");
  EXPECT_FALSE(read().transcript_ask.has_value()) << "declined";
}

// The card's height follows its line: a plain notice of 18 needs a card of 30, a line with a
// button is 24 high and needs 38. panel_card_height has to agree with what layout gives.
TEST_F(PanelCards, TheHintCardTakesItsHeightAndColourFromTheHint) {
  update_call([&](call::Call& c, auto&) {
    c.notice = call::Notice{.text = "Ann joined"};
    c.notice_until = app.executor().now() + std::chrono::seconds(6);
  });
  WidgetSummary s = summary();
  EXPECT_FLOAT_EQ(panel_card_height({Kind::MuteHint, {}}, s), 30);
  kit::Element root = laid_out_panel({Kind::MuteHint, {}});
  EXPECT_FLOAT_EQ(content(root).bounds().size.height, 18);
  EXPECT_EQ(texts_of(content(root)), (std::vector<std::string>{"Ann joined"}));

  // The notice is still within its 6 seconds, so this also checks that a problem takes its place.
  update_call([](call::Call& c, auto&) {
    c.problem = "The microphone is in use";
    c.problem_detail = call::OpenSettings{};
  });
  // The summary is taken again because the earlier one was made before the problem was set.
  s = summary();
  EXPECT_FLOAT_EQ(panel_card_height({Kind::MuteHint, {}}, s), 38);
  root = laid_out_panel({Kind::MuteHint, {}});
  EXPECT_FLOAT_EQ(content(root).bounds().size.height, 24);
  EXPECT_EQ(texts_of(content(root)),
            (std::vector<std::string>{"The microphone is in use", "Settings"}));
  EXPECT_EQ(content(root).style().text.color, kit::rgb(0xFF8A80)) << "an alert";
  EXPECT_NE(root.find("dismiss"), nullptr);

  // A detail that holds a file offers to show it instead of opening the settings.
  update_call([](call::Call& c, auto&) {
    c.problem_detail = call::DetailAction{.text = "/rec/call.m4a", .kind = 0};
  });
  panel = PanelMode{Kind::MuteHint, {}};
  open_widget();
  click_in_widget("show-file");
  // Showing the file leaves the problem standing, so the card is still there to dismiss.
  // Dismissing changes the call and adds nothing to `log`.
  click_in_widget("dismiss");
  EXPECT_EQ(log, (std::vector<std::string>{"reveal /rec/call.m4a"}));
  EXPECT_FALSE(read().problem.has_value()) << "dismissed";
}

// With nobody else to ask, the card names the local model and has one start button. Once members
// have a model to transcribe with, it becomes a choice of computers, limited to this one and two
// others.
TEST_F(PanelCards, TheChooserOffersThisComputerAndAtMostTwoMembers) {
  kit::Element root = laid_out_panel({Kind::TranscribeChooser, {}});
  EXPECT_EQ(texts_of(content(root)),
            (std::vector<std::string>{"Parakeet v3 on this computer. Everyone sees it.",
                                      "Download 739 MB and start", "Settings"}));
  EXPECT_TRUE(uses_icon(*root.find("transcribe-start"), ui::Icon::Download));

  host->transcription.model = "qwen3-asr-0.6b";
  const char* names[] = {"Ann Lee", "Bob", "Cid", "Dee"};
  for (const char* name : names) {
    auto m = add_member(std::string(name) + ":1", name);
    update_member(m, [](call::Member& mm) { mm.transcribe_model = model("parakeet-tdt-0.6b-v3"); });
    // Stops after Bob, so the first look has exactly two candidates; Cid and Dee join further
    // down.
    if (std::string(name) == "Bob") break;
  }
  root = laid_out_panel({Kind::TranscribeChooser, {}});
  EXPECT_EQ(texts_of(content(root)),
            (std::vector<std::string>{"Transcribe on whose computer? Everyone sees it.",
                                      "This computer · 850 MB", "Ann", "Bob"}));
  // The settings button gives up its label to make room for the member chips.
  EXPECT_FLOAT_EQ(root.find("transcribe-settings")->bounds().size.width, 24) << "icon only";

  // Four members could now transcribe, but the chips still stop at two, and Ann and Bob keep their
  // places.
  for (const char* name : {"Cid", "Dee"}) {
    auto m = add_member(std::string(name) + ":1", name);
    update_member(m, [](call::Member& mm) { mm.transcribe_model = model("qwen3-asr-0.6b"); });
  }
  // A model that is ready has nothing to download, so the size goes from the label and the icon
  // changes.
  host->models["qwen3-asr-0.6b"] = call::ModelStatus{.kind = call::ModelStatus::Kind::Ready};
  root = laid_out_panel({Kind::TranscribeChooser, {}});
  EXPECT_EQ(texts_of(content(root)),
            (std::vector<std::string>{"Transcribe on whose computer? Everyone sees it.", "This computer",
                                      "Ann", "Bob"}));
  EXPECT_TRUE(uses_icon(*root.find("transcribe-start"), ui::Icon::Captions));

  panel = open_panel = PanelMode{Kind::TranscribeChooser, {}};
  open_widget({720, 520});
  click_in_widget("transcribe-settings");
  // The index counts from zero: 1 is the second chip, Bob.
  click_in_widget(kit::ElementId("ask", 1));
  EXPECT_EQ(log, (std::vector<std::string>{"settings", "panel none"}));
  EXPECT_EQ(engine->log.back(), "add_asked_member Bob:1 false") << "the second chip asks Bob";
}

TEST_F(PanelCards, TheCaptionsCardFollowsTheDownloadTheStartAndTheTranscriber) {
  // 369754288 is exactly half of 739508576, hence 50%.
  EXPECT_EQ(download_caption_text("Parakeet v3", std::pair{369754288ull, 739508576ull}),
            "Downloading Parakeet v3 · 50%");
  // A total of zero gives no percentage, which also avoids dividing by it.
  EXPECT_EQ(download_caption_text("Parakeet v3", std::pair{5ull, 0ull}), "Downloading Parakeet v3");
  // Multiplying the largest 64-bit value by 100 first would wrap around, so the percentage has to
  // be worked out another way.
  EXPECT_EQ(download_caption_text("M", std::pair{~0ull, ~0ull}), "Downloading M · 100%")
      << "no overflow";

  // The call says which model is starting and the host how far its download is; the card needs
  // both to show progress and Cancel.
  update_call([](call::Call& c, auto&) { c.transcript_starting = model("parakeet-tdt-0.6b-v3"); });
  host->models["parakeet-tdt-0.6b-v3"] = call::ModelStatus{
      .kind = call::ModelStatus::Kind::Downloading, .received = 369754288, .total = 739508576};
  EXPECT_EQ(texts_of(content(laid_out_panel({Kind::Captions, {}}))),
            (std::vector<std::string>{"Downloading Parakeet v3 · 50%", "Cancel"}));

  // transcript_starting has three states: a model, a null pointer for a start without a model to
  // name, and empty for no start at all. The null one shows a line without Cancel.
  update_call([](call::Call& c, auto&) { c.transcript_starting = nullptr; });
  EXPECT_EQ(texts_of(content(laid_out_panel({Kind::Captions, {}}))),
            (std::vector<std::string>{"Starting the transcript…"}));

  update_call([](call::Call& c, auto&) {
    // Emptied, not set to null: a null pointer would still mean that a transcript is starting.
    c.transcript_starting.reset();
    c.transcriber =
        call::Transcriber{.identity = "ann:1", .name = "Ann Lee", .model = model("qwen3-asr-0.6b")};
    c.transcript_shown = true;
  });
  EXPECT_EQ(texts_of(content(laid_out_panel({Kind::Captions, {}}))),
            (std::vector<std::string>{"On Ann's computer · Qwen3-ASR", "Hide", "Stop"}));
  // Without a model the line ends after the computer's owner.
  update_call([](call::Call& c, auto&) { c.transcriber->model = nullptr; });
  EXPECT_TRUE(has_text(laid_out_panel({Kind::Captions, {}}), "On Ann's computer"));
}

}  // namespace
}  // namespace orvix_desktop::widget
