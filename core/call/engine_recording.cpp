// Starting and ending this computer's recording (declared in engine.h).
#include <ctime>

#include "core/call/announcements.h"
#include "core/call/call_log.h"
#include "core/call/engine.h"
#include "core/call/tap_subscription.h"
#include "core/record/call_recorder.h"
#include "core/record/recording_names.h"
#include "core/record/recording_output.h"
#include "core/screen/main_display_source.h"
#include "core/screen/screen_settings.h"

namespace orvix_core::call {
namespace {

// The file is finished first, then the attribute is updated, and the outcome is reported last.
// Without a room the attribute step is skipped and the outcome still goes out.
runtime::Awaitable<void> recording_end_task(Context context,
                                            std::shared_ptr<RunningRecording> recording,
                                            std::shared_ptr<livekit::Room> room) {
  auto saving = finish_recording(context, std::move(recording));
  auto outcome = co_await std::move(saving);
  // With the recording gone this clears "yantcall.recording" for the others.
  if (room) {
    auto announcing = publish_recording_attribute(context, room);
    co_await std::move(announcing);
  }
  context->events.send(std::move(outcome));
}

// Whose voice a voice of the tap is: the member's name as the room knows it, else the
// identity; this computer's own microphone goes by its own name.
std::function<std::string(const std::string&)> voice_names(std::weak_ptr<livekit::Room> weak) {
  // Holds the room weakly, so a recorder that keeps this function does not keep the room alive.
  // Once the room is gone, names fall back to the identity, or "Me" for the empty voice.
  return [weak](const std::string& voice) -> std::string {
    auto room = weak.lock();
    if (!room) return voice.empty() ? std::string("Me") : voice;
    if (voice.empty()) {
      const std::string name = room->local_participant().name();
      return name.empty() ? std::string("Me") : name;
    }
    const auto members = room->remote_participants();
    const auto it = members.find(voice);
    return it != members.end() && !it->second.name.empty() ? it->second.name : voice;
  };
}

void forget_start(const Context& context, std::uint64_t number) {
  auto lock = context->state->lock();
  EngineState& state = context->state->state();
  // Clears the mark only if it is still this start's own. After start 1, end (2) and start 3, the
  // first start gives up late and must leave the 3 in place.
  if (state.recording_start == number) state.recording_start.reset();
}

// Opens the output, attaches it to the call's audio and starts the recorder, all without the
// state's lock. Only then does it check whether the recording is still wanted, and either stores
// it or undoes it.
runtime::Awaitable<void> recording_start_task(Context context, RecordingRequest request,
                                              std::shared_ptr<livekit::Room> room,
                                              std::uint64_t number) {
  // Fixed once here, because the plan, the handle, the started event and the removal of an
  // unwanted file must all name the same path.
  const std::filesystem::path path = record::new_recording_path(
      request.folder, request.title, std::time(nullptr), request.screen ? ".mp4" : ".m4a");
  record::RecordingPlan plan{.path = path,
                             .each_voice = request.each_voice,
                             .voice_name = voice_names(room)};
  if (request.screen) {
    // The screen as a share of it would send it: its frame rate, width and bit rate.
    const screen::ScreenSettings share = screen::screen_settings(request.frame_rate, request.motion);
    plan.screen = record::ScreenPlan{.frame_rate = request.frame_rate,
                                     .max_width = share.max_width,
                                     .max_bitrate = share.max_bitrate,
                                     .source = [choice = context->screen_choice] {
                                       // The closure shares the screen choice itself, so the
                                       // display can be opened later without the context.
                                       return screen::open_main_display_source(*choice);
                                     }};
  }
  auto opening = runtime::run_blocking(context->blocking, [plan = std::move(plan)]() mutable {
    return record::RecordingOutput::open(std::move(plan));
  });
  auto opened = co_await std::move(opening);
  // Folds two failures into one text: the blocking job itself failing, and the output refusing to
  // open.
  std::expected<std::unique_ptr<record::RecordingOutput>, std::string> output =
      opened ? std::move(*opened) : std::unexpected(opened.error().text);
  if (!output) {
    forget_start(context, number);
    call_log()->warn("recording: cannot start: {}", output.error());
    context->events.send(event::RecordingFailed{output.error(), std::nullopt});
    co_return;
  }
  // Subscribed only once the output is open, so a failed open leaves no subscription behind. The
  // queue is fetched before the subscription is moved into the recorder.
  std::shared_ptr<TapSubscription> subscription = subscribe_audio_tap(context);
  auto queue = subscription->queue();
  // One flag shared by the recorder and its handle, through which the handle can ask the recorder
  // to stop.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto recorder = record::start_call_recorder(std::move(*output), std::move(queue),
                                              std::move(subscription), stop);
  auto recording = std::make_unique<record::HandleRecording>(
      record::RecordingHandle(path, stop, std::move(recorder)));
  bool current = false;
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    // Same room, no newer request and no other recording. If this is start 1 and end_recording has
    // since moved recording_requests to 2, it is not current. Check and store share one lock, so
    // an end cannot slip in between.
    current = state.room == room && state.recording_requests == number && !state.recording;
    if (current) {
      state.recording = std::move(recording);
      state.recording_screen = request.screen;
      state.recording_start.reset();
    }
  }
  if (!current) {
    // Stopped, left or replaced while it started: it ends at once and leaves no file.
    forget_start(context, number);
    std::shared_ptr<RunningRecording> late(std::move(recording));
    // The recorder is already running here, so it is stopped before its file is removed, both in
    // one blocking job. A failed removal is ignored, and no event is sent.
    auto stopping = runtime::run_blocking(context->blocking, [late, path] {
      (void)late->stop_blocking();
      std::error_code error;
      std::filesystem::remove(path, error);
    });
    (void)co_await std::move(stopping);
    co_return;
  }
  // Reached only after the recording is in the state, so an end_recording prompted by this event
  // finds it there.
  context->events.send(event::RecordingStarted{path.string(), 0, request.screen});
  auto announcing = publish_recording_attribute(context, room);
  co_await std::move(announcing);
}

}  // namespace

void Engine::start_recording(RecordingRequest request) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::shared_ptr<livekit::Room> room;
  std::uint64_t number = 0;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    // A start in flight blocks another only while it is the newest request. With start 1 pending,
    // 1 == 1 returns; after an end the counter is 2, so a new start is accepted as 3. An empty
    // recording_start never compares equal.
    if (state.recording || state.recording_start == state.recording_requests) return;
    room = state.room;
    if (room) {
      number = ++state.recording_requests;
      state.recording_start = number;
    }
  }
  if (!room) {
    // No number was taken on this path, so the counter and the start mark are unchanged.
    context_->events.send(event::RecordingFailed{"there is no call to record", std::nullopt});
    return;
  }
  (void)context_->tasks.spawn(recording_start_task(context_, std::move(request), std::move(room),
                                                   number));
}

void Engine::end_recording() {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::unique_ptr<RunningRecording> recording;
  std::shared_ptr<livekit::Room> room;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    // Raised even when nothing is recording yet: this is what cancels a start in flight, which
    // then finds its number outdated.
    ++state.recording_requests;
    room = state.room;
    recording = std::move(state.recording);
  }
  if (!recording) return;
  // Asked for at once, so the stop does not wait until the task below is scheduled.
  recording->raise_stop();
  (void)context_->tasks.spawn(recording_end_task(
      context_, std::shared_ptr<RunningRecording>(std::move(recording)), std::move(room)));
}

}  // namespace orvix_core::call
