// Call: the entity of one running call on the desktop.
//
//   std::optional<kit::Entity<Call>> call = create_call(app, target, {.session = ..., ...});
//   app.update(*call, [](Call& c, kit::Context<Call>& cx) { toggle_mute(c, cx); });
//
// It owns the call engine, the Members and Screens of the call, its transcript entity, its
// timeline and everything the call window, the floating widget, the prompts and the commands
// read. It lives on the main thread and changes only inside its own updates; its tasks (the
// engine-event loop, the hold-to-talk poll, the join) hold weak handles of it and end when it
// goes. Dropping the last handle drops the engine, which leaves the room on a thread of its own.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call_engine.h"
#include "apps/desktop/src/state/call/call_host.h"
#include "apps/desktop/src/state/call/call_records.h"
#include "apps/desktop/src/state/call/member.h"
#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/state/transcript/transcript.h"
#include "core/store/history.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window_handle.h"

namespace orvix_desktop::call {

struct TalkKeysFollow;  // call_hold_to_talk.h

// How long a lost connection is tried again before the call ends.
inline constexpr Duration kRejoinWindow = std::chrono::seconds(60);

struct Call {
  // The application around the call; first, so that it outlives the subscriptions it made.
  std::shared_ptr<CallHost> host;
  std::string room;       // the room's id; used in the call's requests (join, poke)
  std::string room_name;  // display name; the join answer's name replaces it when unsaved
  bool room_unsaved = false;
  std::string server;  // the service origin the call uses
  std::string web;     // the origin of the call's room links
  std::unique_ptr<CallEngine> engine;
  // The user's own principal id (identity up to its first ":"); set by the join answer.
  std::optional<std::string> identity;
  kit::Entity<Member> me;
  std::vector<kit::Entity<Member>> members;  // the others, in order of arrival
  std::vector<kit::Entity<Screen>> screens;  // remote shared screens, in order of arrival
  // Screens shown in a window of their own, with the window the request came from.
  std::map<ScreenKey, std::optional<kit::AnyWindowHandle>> screen_windows;
  std::any window_entries;                   // kept by the window manager
  std::optional<Recording> recording;        // the recording the call shows
  std::vector<Recording> member_recordings;  // announced by others, in order of arrival
  std::vector<orvix_core::store::RecordingFile> saved_recordings;  // this computer's, finished
  std::optional<Transcriber> transcriber;
  kit::Entity<transcript::Transcript> transcript;
  std::optional<TranscriptAsk> transcript_ask;
  std::optional<PokeInvitation> poke;
  std::map<std::string, PokeState> poked;  // by principal id
  std::set<ScreenKey> known_shares;        // screens shown when the user stepped away
  std::optional<std::string> held_room_name;
  std::optional<Handover> handover;
  std::optional<Ending> ending;
  std::optional<Notice> notice;
  std::optional<std::string> problem;         // the error line of the call
  NoticeAction problem_detail;                // its second part
  std::vector<std::uint64_t> stopped_claims;  // stopped here; their end not reported yet
  std::set<std::string> people;               // display names of everyone who was in the call
  std::vector<orvix_core::store::CallEvent> events;  // the timeline
  std::any windows;                                  // the window manager's per-call record
  shell::Session session;                            // request tasks get copies
  std::optional<kit::TaskHandle<void>> join_task;
  std::vector<kit::TaskHandle<void>> tasks;  // the engine-event loop, the hold-to-talk poll
  // The call's poke requests: held here so that their answers reach the call, and cancelled
  // with it (a service answer is dropped when no handle holds its task).
  std::vector<kit::TaskHandle<void>> requests;
  kit::Subscription models_subscription;
  kit::Subscription shell_subscription;
  // Present while a start of transcribing is under way: null while the engine was asked to
  // start, the model while it downloads first.
  std::optional<const orvix_core::models::SpeechModel*> transcript_starting;
  std::optional<std::uint64_t> transcript_claim;
  // Present while the call is joined again after a lost connection: the retries made so far.
  std::optional<std::uint64_t> rejoin;
  // When the connection was last lost; the call's time ends there unless it came back.
  std::optional<Instant> connection_lost_at;
  // How long a lost connection is tried again before the call ends (tests make it short).
  Duration rejoin_window = kRejoinWindow;
  // Ends the call when the rejoin window is over; replaced by the next loss.
  std::optional<kit::TaskHandle<void>> rejoin_deadline;
  // Join attempts of this leg that failed for a passing reason; indexes the retry delays.
  std::uint64_t join_retries = 0;
  // The last join request failed for a passing reason: why, and when it is tried again (the
  // call's card says so until a join goes through).
  std::optional<JoinWait> join_wait;
  std::optional<Instant> talk_key_since;
  // Held while this call's ticks read the talk keys: the reader follows presses between reads
  // only while some call holds one (call_hold_to_talk.h).
  std::shared_ptr<TalkKeysFollow> talk_keys_follow;
  bool talk_key_used = false;
  std::optional<Instant> muted_speech_at;
  std::optional<Instant> muted_beep_at;  // the last "talking while muted" chime
  std::optional<Instant> link_copied_at;
  Instant notice_until{};
  WallTime started_wall{};
  std::optional<Instant> started_at;  // the first connection; event times count from it
  ShareSettings share_settings;
  std::optional<ShareSettings> my_share;  // the user's running share, as the engine reported it
  bool mic_on = false;
  bool talk_key_held = false;
  bool talk_key_watch = false;
  bool transcript_shown = false;
  bool away = false;
  // This computer's recording was asked for and has neither started nor failed yet.
  bool recording_requested = false;
  bool mic_before_away = false;
  bool camera_before_away = false;
  bool regular_window = false;     // shown in the ordinary call window
  bool camera_on_connect = false;  // start the camera when the call connects
  bool restart_transcript = false;
  bool transcript_restarting = false;
  Leg leg = Leg::Joining;
  CameraState camera_state = CameraState::Off;
  PermissionPrompt permission_prompt = PermissionPrompt::None;
};

// What create_call needs besides the target.
struct CallStart {
  shell::Session session;              // copied into the Call
  std::shared_ptr<CallHost> host;      // required
  std::unique_ptr<CallEngine> engine;  // required: the started engine
};

// Creates the Call for `target` with a started engine: the engine-event loop, the transcript,
// the hold-to-talk poll, the observers, the own Member, and the first join (no delay). The
// Shell runs it inside its own update after its checks (signed in, no current call), then
// keeps the handle as its current call.
[[nodiscard]] kit::Entity<Call> create_call(kit::App& app, CallTarget target, CallStart start);

}  // namespace orvix_desktop::call
