// The texts of the widget's panel: the call time, a member's one-line status, the recording,
// request and transcript lines, and the transcript chooser's heading and start label.
//
// Pure functions over plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/call/call_records.h"

namespace orvix_desktop::widget {

// Whole seconds from `since` to `now`; 0 when `now` is not later.
[[nodiscard]] std::uint64_t whole_seconds_since(call::Instant since, call::Instant now);

// "m:ss" under an hour, "h:mm:ss" from an hour; empty before the call connected.
[[nodiscard]] std::string call_time_text(std::optional<call::Instant> started, call::Instant now);

// What the member card says about a member, the first that applies: the user's own mic,
// away, sharing, muted, speaking, how long ago they were active, quiet.
struct MemberStatus {
  bool is_local = false;
  bool muted = false;
  bool away = false;
  bool sharing = false;
  bool speaking = false;
  std::optional<call::Instant> last_active;
};
[[nodiscard]] std::string member_status_text(const MemberStatus& member, call::Instant now);

// Another member's recording: "{} is recording…. Only {} can stop it." with their first name.
[[nodiscard]] std::string others_recording_text(std::string_view recorder_name, bool screen);
// The user's own recording after `seconds`: "screen · 1:15" or "audio · 1:15".
[[nodiscard]] std::string own_recording_text(bool screen, std::uint64_t seconds);

// A request to transcribe: the card's line and the accept button's label.
struct AskTexts {
  std::string text;
  std::string accept;
};
[[nodiscard]] AskTexts transcript_ask_texts(std::string_view asker_name, call::AskKind kind);

// Where to transcribe: the heading and the start button's label. `candidates` counts the
// members who can transcribe; `size_text` is the model's download size.
struct ChooserTexts {
  std::string heading;
  std::string start;
};
[[nodiscard]] ChooserTexts chooser_texts(bool ready, std::size_t candidates,
                                         std::string_view model_name, std::string_view size_text);

// "Downloading {model}" and " · {n}%" while a download of a known size runs.
[[nodiscard]] std::string download_caption_text(
    std::string_view model_name, std::optional<std::pair<std::uint64_t, std::uint64_t>> progress);

// "On {first name}'s computer" and " · {model}" when the model is known.
[[nodiscard]] std::string transcriber_caption_text(std::string_view transcriber_name,
                                                   std::optional<std::string_view> model_name);

}  // namespace orvix_desktop::widget
