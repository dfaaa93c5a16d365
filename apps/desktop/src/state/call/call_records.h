// The small records a Call holds: what a call is started for, recordings, who transcribes, the
// pending asks and pokes, the timed notice, the ended leg and the screen-share settings.
//
// Plain values; main thread (they live inside the Call entity).
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/models/speech_model.h"
#include "platform/kit/async/executor.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::call {

using Instant = kit::Executor::TimePoint;
using Duration = kit::Executor::Duration;
using WallTime = std::chrono::system_clock::time_point;

// The room a call is started for.
struct CallTarget {
  std::string room;  // the room's id at the service
  std::string name;  // display name; "Call" for a room that is not saved
  bool unsaved = false;
};

// A shared screen: the sharer's identity and the track id, compared byte for byte.
struct ScreenKey {
  std::string identity;
  std::string track;
  friend auto operator<=>(const ScreenKey&, const ScreenKey&) = default;
};

// A recording the call shows: this computer's own (the only one with a file) or another
// member's.
struct Recording {
  std::string identity;
  std::string name;
  // The file and the engine's kind byte of it; only for this computer's own recording.
  std::optional<std::pair<std::string, std::uint8_t>> path;
  Instant started{};
  Duration offset{0};  // start within the call; zero when the call had not connected yet
  bool screen = false;
};

// Who transcribes the call now.
struct Transcriber {
  std::string identity;
  std::string name;
  const orvix_core::models::SpeechModel* model = nullptr;  // null: unknown model
  bool is_local = false;                                   // this computer transcribes
};

enum class AskKind : std::uint8_t {
  Transcribe = 0,  // asks the user to transcribe
  TakeOver = 1,    // asks the user to take over the transcript
  CarryOn = 2,     // the transcriber left; the user may carry on
};

// A pending request or offer to transcribe, shown as a card.
struct TranscriptAsk {
  std::optional<std::uint64_t> claim;
  std::string identity;  // who asks, or who left
  std::string name;
  AskKind kind = AskKind::Transcribe;
};

// A take-over the user accepted, handed to the engine when transcribing starts.
struct Handover {
  std::optional<std::uint64_t> claim;
  std::string from;
  friend bool operator==(const Handover&, const Handover&) = default;
};

// Another participant's invitation to join them in another room.
struct PokeInvitation {
  std::string room;
  std::string room_name;
  std::string from;
  std::uint64_t at = 0;  // the poke message's time
  bool back = false;     // asks the user back into the call on hold
  friend bool operator==(const PokeInvitation&, const PokeInvitation&) = default;
};

// The state of a poke the user sent in this call.
enum class PokeState : std::uint8_t {
  Requested = 0,  // the request runs
  Reached = 1,    // the poke reached them
  NotInCall = 2,  // they were not in a call
};

// The optional second part of a notice, hint or problem line.
struct OpenSettings {
  friend bool operator==(const OpenSettings&, const OpenSettings&) = default;
};
struct DetailAction {
  std::string text;       // e.g. a saved recording's file
  std::uint8_t kind = 0;  // what the text is (e.g. the recording's file kind)
  friend bool operator==(const DetailAction&, const DetailAction&) = default;
};
using NoticeAction = std::variant<std::monostate, OpenSettings, DetailAction>;

// A line of text about the call: the timed notice, or the hint computed from the call.
struct Notice {
  std::string text;
  NoticeAction action;
  bool alert = false;  // shown in the red notice style
  friend bool operator==(const Notice&, const Notice&) = default;
};

// A join that failed for a passing reason and is tried again at `next_try`.
struct JoinWait {
  std::string reason;  // the failure's sentence ("Can't reach Orvix")
  Instant next_try{};
};

// Set when the call's leg ended; the history record is written from it once.
struct Ending {
  Duration lasted{0};           // from the first connection to the end of the leg
  kit::TaskHandle<void> timer;  // the leg timer; dropping it cancels it
};

// Settings of a screen share: frame rate and content kind (0 text, 1 motion).
struct ShareSettings {
  std::uint32_t fps = 15;
  std::uint8_t kind = 0;
  friend bool operator==(const ShareSettings&, const ShareSettings&) = default;
};

enum class Leg : std::uint8_t { Joining = 0, Connected = 1, Ended = 2 };
enum class CameraState : std::uint8_t { Off = 0, Starting = 1, On = 2 };
// Which device lacks permission.
enum class PermissionPrompt : std::uint8_t { Microphone = 0, Camera = 1, None = 2 };

}  // namespace orvix_desktop::call
