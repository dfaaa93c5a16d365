// EngineEvent: everything the call engine tells the desktop, one value per happening, in 30
// kinds whose order is fixed (the variant index is the kind's number). The engine never returns
// results from its commands; outcomes and refusals arrive here.
//
// Values are plain copies except `VideoStarted`, which shares the remote video track. Events of
// one engine task arrive in the order that task sent them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/call/transcript_message.h"
#include "core/record/running_recording.h"
#include "platform/livekit/error.h"
#include "platform/livekit/track.h"

namespace orvix_core::call {

using record::SavedRecording;

namespace event {

struct Connected {
  std::string room_name;
  std::string local_identity;
  std::vector<std::string> remote_identities;  // present at the connection
};
// `message` begins "connect failed: " (for the log); `retry` says whether joining again may help;
// `room_kind` is the room client's kind of error, none when the failure was on this computer;
// `certificate_refused`: the media server's certificate was not trusted.
struct ConnectFailed {
  std::string message;
  bool retry = false;
  std::optional<livekit::ErrorKind> room_kind;
  bool certificate_refused = false;
};
struct Disconnected {
  std::string reason;  // the room client's disconnect reason name
  bool rejoin = false;
};
struct MemberJoined {
  std::string identity;
  std::string name;
};
struct MemberLeft {
  std::string identity;
  std::string reason;  // the room client's disconnect reason name for the member's leaving
};
struct VideoStarted {
  std::string identity;
  std::string track_key;
  std::shared_ptr<livekit::RemoteTrack> track;
  bool screen = false;
};
struct VideoStopped {
  std::string identity;
  std::string track_key;
};
struct ActiveSpeakers {
  std::vector<std::string> identities;
};
struct MemberMuted {
  std::string identity;
  bool muted = false;
};
// Never sent on this platform; keeps its place in the order.
struct PermissionPrompt {
  std::uint8_t device = 0;  // 0 microphone, 1 camera
};
struct MicChanged {
  bool on = false;
};
struct CameraChanged {
  bool on = false;
};
struct ScreenShareChanged {
  bool on = false;
  std::optional<std::uint32_t> frame_rate;  // present only when a share started
  std::optional<bool> motion;
};
// This computer's recording started: its file, and whether the screen is in it.
struct RecordingStarted {
  std::string path;
  std::uint64_t number = 0;
  bool screen = false;
};
struct RecordingSaved {
  SavedRecording recording;
};
struct RecordingFailed {
  std::string message;
  std::optional<std::string> path;
};
struct MemberRecording {
  std::string identity;
  bool on = false;
  bool screen = false;
};
struct TranscriptStarted {
  std::uint64_t generation = 0;
};
struct Line {
  TranscriptLine line;
  bool relayed = false;
};
struct TranscriptStopped {
  std::optional<std::string> by;
  std::uint64_t generation = 0;
  bool taken_over = false;
};
struct Notice {
  std::string text;
};
struct MemberTranscribing {
  std::string identity;
  std::optional<std::string> transcriber;  // the value before its first "@"; none when empty
};
struct MemberCanTranscribe {
  std::string identity;
  std::optional<std::string> value;
};
struct TranscriptAsked {
  std::optional<std::uint64_t> claim;
  std::string from;
  bool handover = false;
};
struct AskAnswered {
  std::string from;
  bool accepted = false;
};
struct MemberAway {
  std::string identity;
  bool away = false;
};
struct Poke {
  std::string room;
  std::string room_name;
  std::string from;
  std::uint64_t at = 0;
};
struct PokeOver {
  std::string room;
  std::uint64_t at = 0;
};
struct MediaProblem {
  std::string message;
};
// The user spoke while the microphone is off (heard on this computer only; nothing was sent).
struct MutedSpeech {};
// The desktop's portal granted a share or a recording of the screen: `token` lets the next one
// (in this run or a later one) start from the same choice without asking. Secret-like: never
// logged.
struct ScreenChoiceKept {
  std::string token;
};

}  // namespace event

using EngineEvent =
    std::variant<event::Connected, event::ConnectFailed, event::Disconnected, event::MemberJoined,
                 event::MemberLeft, event::VideoStarted, event::VideoStopped, event::ActiveSpeakers,
                 event::MemberMuted, event::PermissionPrompt, event::MicChanged,
                 event::CameraChanged, event::ScreenShareChanged, event::RecordingStarted,
                 event::RecordingSaved, event::RecordingFailed, event::MemberRecording,
                 event::TranscriptStarted, event::Line, event::TranscriptStopped, event::Notice,
                 event::MemberTranscribing, event::MemberCanTranscribe, event::TranscriptAsked,
                 event::AskAnswered, event::MemberAway, event::Poke, event::PokeOver,
                 event::MediaProblem, event::MutedSpeech, event::ScreenChoiceKept>;

static_assert(std::variant_size_v<EngineEvent> == 31);

}  // namespace orvix_core::call
