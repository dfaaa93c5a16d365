// Engine: the desktop's handle on the call engine of one call (and the calls it joins again).
//
//   auto engine = Engine::start({.connector = connector});   // fatal "start call engine" on error
//   EventReceiver events = *(*engine)->take_events();
//   (*engine)->init_state();
//   (*engine)->join_room(join_info);     // outcomes arrive as EngineEvents
//   (*engine)->leave_call();
//   engine->reset();                     // tears down on the thread "orvix-close"
//
// The engine has its own runtime (two workers and a blocking pool, threads "orvix-engine"), a
// task set, the shared `EngineState` and the event channel. Commands are called from the
// desktop's main thread, lock the state only for a few reads and writes, spawn their work as
// tracked tasks and return at once; refusals and outcomes come back as events. Dropping the
// engine leaves the call and hands the runtime to the detached thread "orvix-close" (counted by
// `EngineDeps::teardowns`), which waits at most 3 s for the leave, aborts the remaining tasks
// and shuts the runtime down; the drop itself never waits.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/completion.h"
#include "core/call/detached_thread.h"
#include "core/call/engine_context.h"
#include "core/call/event_channel.h"
#include "core/call/transcription.h"
#include "core/runtime/event.h"
#include "core/runtime/runtime.h"
#include "core/store/service_records.h"
#include "platform/sequence/run_on.h"

namespace orvix_core::call {

// A local recording to start: where, named for what, and what it holds.
struct RecordingRequest {
  std::filesystem::path folder;  // the recordings folder; made when missing
  std::string title;             // the call's name, the start of the file's name
  bool each_voice = false;       // each voice in a file of its own too
  bool screen = false;           // the main display with the voices
  // With the screen: the share's settings, which give its frame rate and size limit.
  std::uint32_t frame_rate = 15;
  bool motion = false;
};

struct EngineDeps {
  std::shared_ptr<livekit::RoomConnector> connector;  // required
  livekit::RoomOptions room_options;
  runtime::SteadyClock* clock = nullptr;  // null: the real clock; must outlive the teardown
  // The screen share's start; none: the media pipeline's share of the main display.
  ScreenShareStarter start_screen_share;
  // Opens the camera chosen for the calls; none: the platform's cameras.
  camera::CameraOpenerFor open_camera;
  // The camera the calls turn on, by the system's name (none: the system's first camera), until
  // `switch_camera` chooses another.
  std::optional<std::string> camera;
  // Opens the speech session of a local transcript; none: starts fail with a clear notice.
  OpenSpeechTranscriber open_transcriber;
  runtime::SystemClock* system_clock = nullptr;  // null: the real clock (claim numbers)
  // Set when the teardown thread has finished its work and released all it held, the runtime
  // included (for tests and shutdown checks).
  std::shared_ptr<runtime::Event> torn_down;
  // Counts the teardown thread for whoever waits for it before the process ends (the program's
  // owner of the App); none: a count of the engine's own, which nobody waits for.
  std::shared_ptr<DetachedThreads> teardowns;
  // The choice made in the desktop's screen-sharing dialog at an earlier share (the portal's
  // restore token, as the last ScreenChoiceKept gave it; empty: none): the next share or
  // recording of the screen starts from it without asking.
  std::string screen_choice;
};

class Engine {
 public:
  // Fails only when the runtime cannot be built; nothing else is made then.
  [[nodiscard]] static std::expected<std::unique_ptr<Engine>, std::string> start(EngineDeps deps);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The receiving end of the event channel; the desktop moves it out once, right after start.
  [[nodiscard]] std::optional<EventReceiver> take_events() { return std::exchange(events_, {}); }

  // Creates the traffic meter when there is none.
  void init_state();
  // True for an identity one of this engine's connections had.
  [[nodiscard]] bool is_known_identity(std::string_view identity) const;
  // Completes when every leave task pending now has ended, and every join task: one still
  // connecting when its call was left closes its connection once it is up. Holds no lock while
  // it waits.
  [[nodiscard]] runtime::Awaitable<void> collect_tasks() const;

  // Starts a call with the service's join answer. The newest join wins.
  void join_room(store::JoinInfo info);
  // Ends the current call, if any, and keeps the engine for the next one. Returns at once.
  void leave_call();

  // --- Queries: one short look at the state each; none waits for the network.
  // The call's data usage: finished segments, then the running one; empty before init_state.
  [[nodiscard]] std::vector<store::Traffic> traffic_snapshot() const;
  // Whether the current room's connection is being re-established; false without a room.
  [[nodiscard]] bool room_reconnecting() const;
  // The final data-usage report of the last call left, while it is still being made.
  [[nodiscard]] std::optional<Completion> pending_traffic_report() const;

  // --- Transcript asks.
  // Asks `identity` to transcribe (`handover`: to take this member's transcript over; while
  // this member transcribes such an ask carries its claim and the member is remembered).
  void add_asked_member(std::string identity, bool handover);
  // Sends one transcript message (an ask or an answer) to `identity`; a failure is logged.
  void ask_member(std::string identity, TranscriptMessage message);

  // --- The local transcript. Outcomes arrive as events (TranscriptStarted, TranscriptStopped,
  // Line, Notice).
  void start_transcript(TranscriptStartRequest request);
  // Stops the local transcript without handing it over.
  void stop_transcript();
  // Announces with which speech model this member can transcribe (none: it cannot).
  void set_can_transcribe(std::optional<std::string> model);

  // --- Stepping away: stops receiving the others' media while away and tells the others.
  void set_away(bool away);

  // --- Local media. Each returns at once; outcomes arrive as events (MicChanged,
  // CameraChanged, ScreenShareChanged, MediaProblem, RecordingSaved, RecordingFailed).
  // Mutes or unmutes the microphone; before it is published, remembers the wish for it.
  void set_mic(bool enabled);
  // Whether the next connection's microphone starts off. Leaving a call forgets the wish, so a
  // call that joins again sets it after `leave_call` and before `join_room`; a microphone that
  // is published already is left as it is.
  void set_start_muted(bool muted);
  // The microphone and speakers this process's calls use, by the system's names (none: the
  // system default): one audio device serves every call of the process. A call in progress
  // switches them at once. Never waits for the call.
  static void use_audio_devices(const std::optional<std::string>& microphone,
                                const std::optional<std::string>& speaker);
  // Starts the camera with `preview` as its self view, unless one runs (the sink is dropped).
  void camera_on(video::SharedVideoSink preview);
  void camera_off();
  // Chooses the camera this engine turns on from now (none: the system's first) and moves a
  // running one to it without unpublishing its track: the others keep receiving on the same
  // track. A camera still starting moves once it runs.
  void switch_camera(std::optional<std::string> camera);
  // Shares the main display; `first` and `second` are carried unchanged (zeros from the
  // desktop's toggle); `preview` gets the shared frames, on this computer only (may be null).
  void share_screen(std::uint32_t first, std::uint32_t second, std::uint32_t frame_rate,
                    bool motion, video::SharedVideoSink preview);
  void stop_screen_share();
  // Feeds a remote video track into `sink` until the track ends or the handle is aborted; a
  // sink that reads frames through livekit::i420_planes may take them in the shared form.
  [[nodiscard]] runtime::AbortHandle watch_remote_video(
      std::shared_ptr<livekit::RemoteTrack> track, video::SharedVideoSink sink,
      livekit::VideoFrameForm form = livekit::VideoFrameForm::Packed);
  // Asks for a quality of a member's simulcast video; nothing for other tracks.
  void set_video_quality(const std::string& identity, const std::string& track_key,
                         livekit::VideoQuality quality);
  // Starts recording the call on this computer: RecordingStarted, then the attribute every
  // member sees; RecordingFailed when it cannot start. Nothing while one runs or starts.
  void start_recording(RecordingRequest request);
  // Ends this computer's recording, if one runs: saved, announced and reported.
  void end_recording();

  // For the engine's own tests: the shared state, the runtime's executor, the task context.
  [[nodiscard]] const StateHandle& state_handle() const { return context_->state; }
  [[nodiscard]] runtime::asio::any_io_executor executor() const { return runtime_->executor(); }
  [[nodiscard]] const Context& context() const { return context_; }

 private:
  Engine(std::unique_ptr<runtime::Runtime> runtime, Context context, EventReceiver events,
         std::shared_ptr<runtime::Event> torn_down, std::shared_ptr<DetachedThreads> teardowns);

  std::unique_ptr<runtime::Runtime> runtime_;
  Context context_;
  std::optional<EventReceiver> events_;
  std::shared_ptr<runtime::Event> torn_down_;
  std::shared_ptr<DetachedThreads> teardowns_;
  // The desktop's main thread, which calls every command.
  [[no_unique_address]] orvix_sequence::ThreadChecker owner_;
};

}  // namespace orvix_core::call
