// EngineState: the shared state of one engine, behind one mutex (`EngineStateCell`).
//
// Commands on the desktop's main thread and tasks on the engine runtime lock it only for short,
// non-waiting steps; nothing is awaited while it is held, and the task set's lock is never taken
// under it. "Reset" fields are cleared by `drop_call_state` at the end of every call; the others
// live as long as the engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/call/call_parts.h"
#include "core/call/completion.h"
#include "core/call/mic_sink.h"
#include "core/call/muted_speech.h"
#include "core/call/received_lines.h"
#include "core/call/traffic_meter.h"
#include "core/call/transcript_message.h"
#include "core/runtime/async_mutex.h"
#include "core/store/history.h"
#include "core/video/video_sink.h"

namespace brenthal {
class CaptureSwitches;
}
#include "platform/livekit/audio_devices.h"
#include "platform/livekit/room.h"

namespace orvix_core::call {

// The local transcript's start: none in progress, one in progress, or one stopped before it
// was ready (`by`: the member whose stop it was; none for the user's own).
enum class TranscriptPhase { Stopped, Starting, StoppedStarting };

struct TranscriptState {
  TranscriptPhase phase = TranscriptPhase::Stopped;
  std::uint64_t generation = 0;  // of the start, while Starting or StoppedStarting
  std::optional<std::string> by;
};

// The published microphone of the current call.
struct MicTrack {
  std::string sid;
  std::shared_ptr<livekit::LocalTrack> track;
};

using MemberTrack = std::pair<std::string, std::string>;  // (member identity, track key)

struct EngineState {
  std::optional<Completion> traffic_report;
  std::optional<std::uint64_t> camera_start;  // reset
  std::optional<std::uint64_t> recording_start;
  std::optional<MicTrack> mic_track;  // reset
  std::vector<std::string> asked;     // reset
  KeptLines lines;                    // (line, relayed), at most kMaxTranscriptLines; reset
  std::vector<Completion> leave_tasks;
  // The join tasks. A join still connecting when its call is left goes on until its connection
  // is up and then closes it (which tells the room it left), so waiting for a leave waits for
  // these too; a joined call's task ends soon after its room has been closed.
  std::vector<Completion> join_tasks;
  std::vector<Completion> deliveries;
  std::optional<TrafficMeter> traffic;
  std::unique_ptr<RunningCamera> camera;
  // The desktop's self view of the local camera, from the last camera-on; may be null.
  video::SharedVideoSink camera_preview;
  std::unique_ptr<RunningScreenShare> screen_share;
  std::optional<std::string> poke_key;  // reset
  std::unique_ptr<RunningRecording> recording;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> pending_asks;
  std::optional<std::string> can_transcribe;
  TranscriptState transcript;  // reset to stopped
  // The microphone path's switches (the connector's, which the process's calls share): taken
  // when a call first needs its microphone (microphone.h), null before; kept with the engine.
  std::shared_ptr<brenthal::CaptureSwitches> capture;
  // The call's processed-audio tap; the current microphone sink while the microphone is on
  // (reset: taken out of `capture` and replaced by a fresh one).
  std::shared_ptr<AudioTap> mic_sink = std::make_shared<AudioTap>();
  // Listens for speech on the processed microphone while it is off; made with the first
  // published microphone (reset: taken out of `capture`).
  std::shared_ptr<MutedSpeechWatch> muted_speech;
  std::set<std::string> own_identities;
  std::shared_ptr<runtime::AsyncMutex> attribute_lock = std::make_shared<runtime::AsyncMutex>();
  std::map<MemberTrack, livekit::TrackPublication> remote_video;              // reset
  std::map<MemberTrack, std::shared_ptr<livekit::RemoteTrack>> remote_audio;  // reset
  std::map<MemberTrack, runtime::AbortHandle> voice_tasks;                    // reset: aborted
  // When a member's "yantcall.transcribing" was seen cleared; lines from it are still taken
  // for a while (reset).
  std::map<std::string, std::chrono::steady_clock::time_point> member_times;
  // Members whose "yantcall.transcribing" is set, as the call task has read the room's events so
  // far: a packet is judged by what came before it, not by the room as it is when the packet
  // is handled (a member may have left meanwhile) (reset).
  std::set<std::string> transcribing_members;
  // Members that asked this member to transcribe during the call; a stop counts only from
  // them (reset).
  std::set<std::string> askers;
  std::shared_ptr<livekit::Room> room;
  // The computer's microphone and speakers while a call has them (taken with `room`).
  std::shared_ptr<livekit::PlatformAudio> audio;
  std::uint64_t call_generation = 0;
  std::optional<std::string> local_identity;  // of the current connection
  std::uint64_t camera_requests = 0;
  std::uint64_t screen_requests = 0;
  std::uint64_t recording_requests = 0;
  std::unique_ptr<RunningTranscriber> transcriber;
  std::uint64_t transcript_generation = 0;
  std::uint64_t claim = 0;
  bool mic_off = false;  // reset; a call that joins again sets it (Engine::set_start_muted)
  // The microphone could not be opened (or there is no sound server): it stays off. Reset.
  bool mic_unavailable = false;
  std::string_view mic_unavailable_sentence;  // why, for the person (a literal of call_audio.h)
  // What the audio device said before the connection was stored (call_audio.h).
  std::vector<livekit::AudioDeviceNotice> early_audio_notices;
  bool connected_once = false;
  bool camera_stop_pending = false;  // reset
  bool recording_screen = false;
  bool away = false;  // reset
};

// The per-call reset, under the caller's lock: takes the call's tap and watch out of the
// microphone path and gives the call a fresh tap, clears the reset fields, aborts the voice
// tasks and moves `call_generation` on so that every task of the ended call finds itself stale.
void drop_call_state(EngineState& state);

// Under the caller's lock: with `on`, the call's tap becomes the microphone path's sink and its
// muted-speech watch stops listening; without, the other way round. Nothing before `capture`.
void switch_microphone_listeners(EngineState& state, bool on);

// The state and its one mutex. Shared by the engine handle and every engine task.
class EngineStateCell {
 public:
  [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  // Only with the lock held.
  EngineState& state() { return state_; }

 private:
  std::mutex mutex_;
  EngineState state_;  // guarded by mutex_
};

using StateHandle = std::shared_ptr<EngineStateCell>;

}  // namespace orvix_core::call
