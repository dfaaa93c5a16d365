// The call window's changing texts and control looks as tables.

#include <gtest/gtest.h>

#include "apps/desktop/src/state/call/call_texts.h"

namespace orvix_desktop::call {
namespace {

using ui::Icon;
using ui::RoundStyle;

// Names in these texts are cut to the first word, and the second number of a share picks the
// suffix: 0 gives "text", 1 gives "motion".
TEST(CallTexts, PillsAndLabels) {
  EXPECT_EQ(share_text(15, 0), "15 fps · text");
  EXPECT_EQ(share_text(30, 1), "30 fps · motion");
  // A share without settings is one that was asked for but isn't running yet, so no frame rate can
  // be shown.
  EXPECT_EQ(own_share_label(std::nullopt), "Starting to share…");
  EXPECT_EQ(own_share_label(std::pair<std::uint32_t, std::uint8_t>{15, 0}),
            "You're sharing · 15 fps · text");
  // Leading blanks are skipped before the first word is taken; cutting at the first space would
  // leave an empty name.
  EXPECT_EQ(screen_label("  Ann Lee"), "Ann's screen");
  // The elapsed 99 seconds appear only for this computer's own recording; someone else's text has
  // no clock.
  EXPECT_EQ(recording_text("Bob Stone", false, 99), "Bob is recording");
  EXPECT_EQ(recording_text("Me", true, 5), "REC · 0:05");
  // The hour field appears only once it is needed: 5 seconds give 0:05, 3600 give 1:00:00 with
  // padded minutes.
  EXPECT_EQ(recording_text("Me", true, 3600), "REC · 1:00:00");
  EXPECT_EQ(hold_text("Standup"), "Standup is on hold");
}

TEST(CallTexts, TileLabel) {
  struct Row {
    const char* name;
    bool local, away;
    const char* label;
  };
  // The local flag wins over both the name and the away flag. A name of blanks alone has no first
  // word and comes back unchanged, so the tile keeps the text it was given.
  for (const Row& row : {Row{"Ann Lee", false, false, "Ann"}, Row{"  Ann Lee", false, false, "Ann"},
                         Row{"Ann Lee", false, true, "Ann · away"}, Row{"Me", true, true, "You"},
                         Row{"Me", true, false, "You"}, Row{"   ", false, false, "   "}}) {
    EXPECT_EQ(tile_label(row.name, row.local, row.away), row.label) << row.name;
  }
}

TEST(CallTexts, PromptsByKind) {
  struct Row {
    PromptTexts texts;
    const char* text;
    const char* accept;
  };
  // The request kind 0, 1 or 2 selects both the sentence and the button; kind 2 alone says
  // "Transcribe" instead of "Accept". For a poke, the flag marks a return to a call, which changes
  // "Join" into "Go back".
  const Row rows[] = {
      {request_texts("Ann Lee", 0), "Ann asks your computer to transcribe", "Accept"},
      {request_texts("Ann Lee", 1), "Ann asks your computer to take over the transcript", "Accept"},
      {request_texts("Ann Lee", 2), "Ann left. Carry on with the transcript here?", "Transcribe"},
      {poke_texts("Bob Stone", "Design", false), "Bob wants you in Design", "Join"},
      {poke_texts("Bob Stone", "Design", true), "Bob wants you back in Design", "Go back"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.texts.text, row.text);
    EXPECT_EQ(row.texts.accept, row.accept);
  }
}

TEST(CallTexts, TranscriptPillControlAndPress) {
  struct Row {
    TranscriptState state;
    std::optional<std::string> pill;
    ControlLook control;
    TranscribePress press;  // connected and present
  };
  // From idle to running. A model being downloaded outranks the plain starting state, and a
  // transcriber elsewhere makes the press open the transcript, since this computer has nothing to
  // stop.
  const Row rows[] = {
      {{},
       std::nullopt,
       {Icon::Captions, RoundStyle::Glass, "Transcribe the call on this computer"},
       TranscribePress::TogglePopover},
      {{.starting = true},
       "Starting the transcript",
       {Icon::Captions, RoundStyle::Blue, "Starting the transcript"},
       TranscribePress::Toggle},
      {{.starting = true, .downloading_model = "Parakeet v3"},
       "Downloading Parakeet v3",
       {Icon::Captions, RoundStyle::Blue, "Cancel the download"},
       TranscribePress::Toggle},
      {{.transcriber_name = "Ann Lee"},
       "Ann's computer transcribes",
       {Icon::Captions, RoundStyle::Blue, "Ann's computer transcribes the call"},
       TranscribePress::OpenTranscript},
      {{.transcriber_name = "Me", .transcribes_here = true},
       "Transcribing",
       {Icon::Captions, RoundStyle::Blue, "Stop the transcript"},
       TranscribePress::Toggle},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control.tooltip);
    EXPECT_EQ(transcript_text(row.state), row.pill);
    EXPECT_EQ(transcribe_control(row.state), row.control);
    EXPECT_EQ(transcribe_press(row.state, true, false), row.press);
  }
  // An idle state would toggle the popover when connected and present. Losing the connection, or
  // being away while connected, each turns the same press into opening the transcript.
  EXPECT_EQ(transcribe_press({}, false, false), TranscribePress::OpenTranscript);
  EXPECT_EQ(transcribe_press({}, true, true), TranscribePress::OpenTranscript);
}

TEST(CallTexts, ControlLooks) {
  EXPECT_EQ(mic_control(false), (ControlLook{Icon::MicOff, RoundStyle::LightRed, "Unmute"}));
  EXPECT_EQ(mic_control(true), (ControlLook{Icon::Mic, RoundStyle::Glass, "Mute"}));
  // The flag here means the camera is off, the reverse of the microphone's flag, where true means
  // on.
  EXPECT_EQ(camera_control(true).tooltip, "Turn camera on");
  EXPECT_EQ(camera_control(false).icon, Icon::Video);
  EXPECT_EQ(share_control(true), (ControlLook{Icon::MonitorOff, RoundStyle::Blue, "Stop sharing"}));
  EXPECT_EQ(record_control("Bob Stone", false).tooltip, "Bob is recording the call");
  EXPECT_EQ(record_control("Me", true).tooltip, "Stop recording");
  EXPECT_EQ(panel_control(true).style, RoundStyle::Light);
  EXPECT_EQ(panel_control(false).style, RoundStyle::Glass);
}

TEST(CallTexts, PopoverByModelAndCandidates) {
  struct Row {
    bool installed;
    std::size_t candidates;
    const char* heading;
    const char* label;
  };
  // The two inputs work separately: the candidate count picks the heading and the kind of button,
  // and a model not yet installed adds the download size to the button.
  const Row rows[] = {
      {true, 2, "Transcribe on whose computer? Everyone sees it.", "This computer"},
      {true, 0, "Transcribe on this computer with Parakeet. Everyone sees it.", "Start"},
      {false, 2, "Transcribe on whose computer? Everyone sees it.", "This computer · 640 MB"},
      {false, 0, "Transcribe on this computer with Parakeet. Everyone sees it.",
       "Download 640 MB and start"},
  };
  for (const Row& row : rows) {
    const PromptTexts texts = popover_texts(row.installed, row.candidates, "Parakeet", "640 MB");
    EXPECT_EQ(texts.text, row.heading);
    EXPECT_EQ(texts.accept, row.label);
  }
}

}  // namespace
}  // namespace orvix_desktop::call
