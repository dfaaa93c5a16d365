// The texts of the call's windows (the call window and the widget): pills, prompts, tile
// labels and the tooltips and looks of the controls that change with the call's state. Pure
// functions over plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/ui/button_style.h"
#include "apps/desktop/src/ui/icon.h"

namespace orvix_desktop::call {
struct Call;
}  // namespace orvix_desktop::call

namespace orvix_desktop::call {

// "{fps} fps · text" or "… · motion" (kind 1).
[[nodiscard]] std::string share_text(std::uint32_t fps, std::uint8_t kind);
// The own share's label on the stage: starting until the engine reports the share.
[[nodiscard]] std::string own_share_label(
    std::optional<std::pair<std::uint32_t, std::uint8_t>> share);
// "{first word}'s screen".
[[nodiscard]] std::string screen_label(std::string_view sharer_name);

// The badge of a member tile: "You" for the user, the first word of the name, and " · away".
[[nodiscard]] std::string tile_label(std::string_view name, bool is_local, bool away);

// The recording pill: another member's recording, or this computer's with its running time.
[[nodiscard]] std::string recording_text(std::string_view recorder_name, bool records_here,
                                         std::uint64_t seconds_since_start);

// The transcript pill; nothing while nobody transcribes and no start is under way.
struct TranscriptState {
  std::optional<std::string> transcriber_name;  // someone transcribes
  bool transcribes_here = false;
  bool starting = false;                         // a start is under way
  std::optional<std::string> downloading_model;  // …by downloading this model first
};
[[nodiscard]] std::optional<std::string> transcript_text(const TranscriptState& state);
// The transcript pill's state of a call.
[[nodiscard]] TranscriptState transcript_state(const call::Call& call);

// A request to transcribe: the pill's text and the accept button's label, by kind (0 asks to
// transcribe, 1 to take over, 2 offers to carry on after the transcriber left).
struct PromptTexts {
  std::string text;
  std::string accept;
};
[[nodiscard]] PromptTexts request_texts(std::string_view asker_name, std::uint8_t kind);
[[nodiscard]] PromptTexts poke_texts(std::string_view from_name, std::string_view room_name,
                                     bool back);
[[nodiscard]] std::string hold_text(std::string_view held_room_name);

// The look of a round control: icon, style and tooltip.
struct ControlLook {
  ui::Icon icon;
  ui::RoundStyle style;
  std::string tooltip;
  friend bool operator==(const ControlLook&, const ControlLook&) = default;
};
[[nodiscard]] ControlLook mic_control(bool mic_on);
[[nodiscard]] ControlLook camera_control(bool camera_off);
[[nodiscard]] ControlLook share_control(bool sharing);
[[nodiscard]] ControlLook record_control(std::string_view recorder_name, bool records_here);
// The record control while nobody records: "Record the call" (with the screen: "Record the
// call and your screen"), or "Starting the recording" once asked.
[[nodiscard]] ControlLook start_record_control(bool requested, bool screen);
[[nodiscard]] ControlLook transcribe_control(const TranscriptState& state);
[[nodiscard]] ControlLook panel_control(bool panel_open);

// What a press on Transcribe does.
enum class TranscribePress : std::uint8_t {
  TogglePopover,   // idle, connected and present: offer where to transcribe
  OpenTranscript,  // idle but not connected or away, or someone else transcribes
  Toggle,          // this computer transcribes or a start is under way: stop or cancel
};
[[nodiscard]] TranscribePress transcribe_press(const TranscriptState& state, bool connected,
                                               bool away);

// The pop-over's heading and start label; `model_size` is the download size's text.
[[nodiscard]] PromptTexts popover_texts(bool installed, std::size_t candidates,
                                        std::string_view model_name, std::string_view model_size);

}  // namespace orvix_desktop::call
