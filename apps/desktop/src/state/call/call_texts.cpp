/*
 * Turns plain values of a call into the wording, icons and styles that its windows show.
 * transcript_state is the one function here that reads the Call; it reduces the call to a
 * TranscriptState, which transcript_text, transcribe_control and transcribe_press then each read,
 * so pill, button and press work from the same fields. The other functions take their values
 * directly and keep nothing between calls. Members appear by the first word of their name, while
 * room names are shown whole.
 */
#include "apps/desktop/src/state/call/call_texts.h"

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/text_helpers.h"

namespace orvix_desktop::call {

using call::first_word;
using ui::Icon;
using ui::RoundStyle;

namespace {
constexpr std::string_view kThisComputer = "this computer";
constexpr std::string_view kYourComputer = "your computer";
}  // namespace

// Copies the names out of the call, so the result stays valid after the call changes. A
// transcriber and a start can both be set at once; the readers of the state decide which one wins.
TranscriptState transcript_state(const call::Call& call) {
  TranscriptState state;
  if (call.transcriber) {
    state.transcriber_name = call.transcriber->name;
    state.transcribes_here = call.transcriber->is_local;
  }
  if (call.transcript_starting) {
    state.starting = true;
    // The outer value says that a start is under way, the inner one names the model it waits for.
    // A start with no inner model leaves downloading_model empty.
    if (*call.transcript_starting) state.downloading_model = (*call.transcript_starting)->name;
  }
  return state;
}

std::string share_text(std::uint32_t fps, std::uint8_t kind) {
  // Only kind 1 reads as motion; every other value falls back to text.
  return fmt::format("{} fps · {}", fps, kind == 1 ? "motion" : "text");
}

std::string own_share_label(std::optional<std::pair<std::uint32_t, std::uint8_t>> share) {
  if (!share) return "Starting to share…";
  return fmt::format("You're sharing · {}", share_text(share->first, share->second));
}

std::string screen_label(std::string_view sharer_name) {
  return fmt::format("{}'s screen", first_word(sharer_name));
}

std::string tile_label(std::string_view name, bool is_local, bool away) {
  // The local check comes first, so the user's own tile reads "You" even while away.
  if (is_local) return "You";
  if (away) return fmt::format("{} · away", first_word(name));
  return std::string(first_word(name));
}

std::string recording_text(std::string_view recorder_name, bool records_here,
                           std::uint64_t seconds_since_start) {
  // The running time is used only for a recording made here; for another member's recording
  // seconds_since_start is ignored.
  if (!records_here) return fmt::format("{} is recording", first_word(recorder_name));
  return fmt::format("REC · {}", call::format_duration(seconds_since_start));
}

std::optional<std::string> transcript_text(const TranscriptState& state) {
  // A present transcriber wins over a start under way, so the pill names who transcribes now and
  // not what is being prepared.
  if (state.transcriber_name) {
    if (state.transcribes_here) return "Transcribing";
    return fmt::format("{}'s computer transcribes", first_word(*state.transcriber_name));
  }
  if (state.starting) {
    if (state.downloading_model) return fmt::format("Downloading {}", *state.downloading_model);
    return "Starting the transcript";
  }
  return std::nullopt;
}

PromptTexts request_texts(std::string_view asker_name, std::uint8_t kind) {
  const std::string_view who = first_word(asker_name);
  switch (kind) {
    case 1:
      return {fmt::format("{} asks {} to take over the transcript", who, kYourComputer), "Accept"};
    case 2:
      return {fmt::format("{} left. Carry on with the transcript here?", who), "Transcribe"};
    // Kind 0 and any unknown kind read as a plain request to transcribe.
    default:
      return {fmt::format("{} asks {} to transcribe", who, kYourComputer), "Accept"};
  }
}

PromptTexts poke_texts(std::string_view from_name, std::string_view room_name, bool back) {
  if (back) {
    return {fmt::format("{} wants you back in {}", first_word(from_name), room_name), "Go back"};
  }
  return {fmt::format("{} wants you in {}", first_word(from_name), room_name), "Join"};
}

std::string hold_text(std::string_view held_room_name) {
  return fmt::format("{} is on hold", held_room_name);
}

ControlLook mic_control(bool mic_on) {
  if (mic_on) return {Icon::Mic, RoundStyle::Glass, "Mute"};
  return {Icon::MicOff, RoundStyle::LightRed, "Unmute"};
}

// Takes the opposite sense from mic_control: true means off here, so passing a "camera on" flag
// would swap both looks.
ControlLook camera_control(bool camera_off) {
  if (camera_off) return {Icon::VideoOff, RoundStyle::LightRed, "Turn camera on"};
  return {Icon::Video, RoundStyle::Glass, "Turn camera off"};
}

ControlLook share_control(bool sharing) {
  if (sharing) return {Icon::MonitorOff, RoundStyle::Blue, "Stop sharing"};
  return {Icon::MonitorUp, RoundStyle::Glass, "Share screen"};
}

ControlLook record_control(std::string_view recorder_name, bool records_here) {
  return {Icon::CircleDot, RoundStyle::RedTint,
          records_here ? std::string("Stop recording")
                       : fmt::format("{} is recording the call", first_word(recorder_name))};
}

ControlLook start_record_control(bool requested, bool screen) {
  // A start already asked for hides the choice of screen: the tooltip is the same with and without
  // it.
  if (requested) return {Icon::CircleDot, RoundStyle::RedTint, "Starting the recording"};
  return {Icon::CircleDot, RoundStyle::Glass,
          screen ? "Record the call and your screen" : "Record the call"};
}

// Checks in the same order as transcript_text, transcriber first, so the tooltip and the pill
// describe the same phase.
ControlLook transcribe_control(const TranscriptState& state) {
  if (state.transcriber_name) {
    if (state.transcribes_here) return {Icon::Captions, RoundStyle::Blue, "Stop the transcript"};
    return {Icon::Captions, RoundStyle::Blue,
            fmt::format("{}'s computer transcribes the call", first_word(*state.transcriber_name))};
  }
  if (state.starting) {
    return {Icon::Captions, RoundStyle::Blue,
            state.downloading_model ? "Cancel the download" : "Starting the transcript"};
  }
  return {Icon::Captions, RoundStyle::Glass,
          fmt::format("Transcribe the call on {}", kThisComputer)};
}

ControlLook panel_control(bool panel_open) {
  return {Icon::PanelRight, panel_open ? RoundStyle::Light : RoundStyle::Glass,
          "Transcript and people"};
}

TranscribePress transcribe_press(const TranscriptState& state, bool connected, bool away) {
  // Nothing runs and nothing starts: the pop-over is offered only to a user who is connected and
  // present, anyone else gets the transcript.
  if (!state.transcriber_name && !state.starting) {
    return connected && !away ? TranscribePress::TogglePopover : TranscribePress::OpenTranscript;
  }
  // The test on starting matters: with another member transcribing and a start under way here, the
  // press falls through to Toggle and acts on that start.
  if (state.transcriber_name && !state.transcribes_here && !state.starting) {
    return TranscribePress::OpenTranscript;
  }
  return TranscribePress::Toggle;
}

// With candidates the button stands for one computer among several, so it names the computer;
// without, it names the action. For a missing model of size "500 MB" the label is "This computer ·
// 500 MB" with candidates and "Download 500 MB and start" with none.
PromptTexts popover_texts(bool installed, std::size_t candidates, std::string_view model_name,
                          std::string_view model_size) {
  const std::string heading =
      candidates > 0
          ? std::string("Transcribe on whose computer? Everyone sees it.")
          : fmt::format("Transcribe on {} with {}. Everyone sees it.", kThisComputer, model_name);
  if (installed) return {heading, candidates > 0 ? "This computer" : "Start"};
  if (candidates > 0) return {heading, fmt::format("{} · {}", "This computer", model_size)};
  return {heading, fmt::format("Download {} and start", model_size)};
}

}  // namespace orvix_desktop::call
