/*
 * Publishes this member's state as participant attributes and ends recordings. The away and
 * recording writers share one pattern: wait for a turn on the attribute mutex, read the state
 * under its short lock, release that lock, then write to the server. The can-transcribe writer
 * takes no turn and sends the value its caller passed.
 */
#include "core/call/announcements.h"

#include "core/call/attributes.h"
#include "core/call/call_log.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {
namespace {

// Copies the pointer under the state lock, so the caller can wait on the mutex after that lock is
// released.
std::shared_ptr<runtime::AsyncMutex> attribute_lock(const Context& context) {
  auto lock = context->state->lock();
  return context->state->state().attribute_lock;
}

}  // namespace

runtime::Awaitable<void> publish_away_attribute(Context context,
                                                std::shared_ptr<livekit::Room> room) {
  auto mutex = attribute_lock(context);
  // Held until the coroutine ends, so it covers the server write too. If away goes on and off
  // quickly, the task whose turn comes second reads false and writes the empty value last.
  auto turn = co_await mutex->lock();
  bool away = false;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    if (state.room != room) co_return;
    away = state.away;
  }
  auto writing = set_attribute_with_timeout(room, std::string(kAwayAttribute), away_value(away),
                                            *context->clock);
  auto written = co_await std::move(writing);
  if (!written) call_log()->warn("away attribute: {}", written.error().message);
}

runtime::Awaitable<void> publish_recording_attribute(Context context,
                                                     std::shared_ptr<livekit::Room> room) {
  auto mutex = attribute_lock(context);
  auto turn = co_await mutex->lock();
  // Stays empty when no recording runs, which clears the attribute.
  std::string value;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    if (state.room != room) co_return;
    if (state.recording) {
      value = recording_value(true, state.recording_screen);
    } else if (state.recording_start && *state.recording_start == state.recording_requests) {
      co_return;  // the recording that is starting announces itself
    }
  }
  auto writing = set_attribute_with_timeout(room, std::string(kRecordingAttribute),
                                            std::move(value), *context->clock);
  auto written = co_await std::move(writing);
  if (!written) call_log()->warn("recording attribute: {}", written.error().message);
}

runtime::Awaitable<void> republish_attributes(Context context,
                                              std::shared_ptr<livekit::Room> room) {
  // Each writer takes its own turn and only logs a failure, so a failed away update does not keep
  // the recording one from being sent.
  auto away = publish_away_attribute(context, room);
  co_await std::move(away);
  auto recording = publish_recording_attribute(context, room);
  co_await std::move(recording);
}

runtime::Awaitable<void> publish_can_transcribe(Context context,
                                                std::shared_ptr<livekit::Room> room,
                                                std::string model) {
  auto writing = set_attribute_with_timeout(room, std::string(kCanTranscribeAttribute),
                                            std::move(model), *context->clock);
  auto written = co_await std::move(writing);
  if (!written) call_log()->warn("can-transcribe attribute: {}", written.error().message);
}

runtime::Awaitable<EngineEvent> finish_recording(Context context,
                                                 std::shared_ptr<RunningRecording> recording) {
  const std::string path = recording->path();
  auto stop = [recording] { return recording->stop_blocking(); };
  auto stopped = co_await runtime::run_blocking(context->blocking, std::move(stop));
  // Two layers can fail: the outer result tells whether the blocking job ran, the inner one
  // whether the recording itself ended well. Both become the same event with the path read
  // beforehand.
  if (!stopped) co_return event::RecordingFailed{stopped.error().text, path};
  if (!*stopped) co_return event::RecordingFailed{stopped->error(), path};
  co_return event::RecordingSaved{std::move(**stopped)};
}

}  // namespace orvix_core::call
