/*
 * Runs one capture thread and the handshake around it. start_camera_thread launches
 * run_camera_thread and waits on Shared until the first converted picture, an error or the time
 * limit; the thread opens the device, and capture then loops over reading, converting and pushing.
 * Shared is owned jointly by the thread and the CameraCapture, so it outlives whichever ends
 * first. Stopping goes the other way through it: a flag ends the loop, the device slot lets a
 * stuck read be interrupted, and `finished` tells the stopper that a join will be short.
 */
#include "core/camera/camera_thread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "brenthal/src/video/i420_buffer_pool.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/src/video/video_frame_buffer.h"
#include "core/camera/camera_frame.h"
#include "core/camera/camera_log.h"
#include "core/camera/synthetic_camera.h"
#include "core/camera/v4l2_camera.h"
#include "platform/livekit/bridge_video_frame.h"
#include "platform/livekit/video_source.h"

namespace orvix_core::camera {

// What the starter, the stopper and the thread share.
struct CameraCapture::Shared {
  // Looked at before and after every device read, so a stop takes effect at the latest when the
  // current read returns.
  std::atomic<bool> stop{false};
  // The thread's last write to this struct, polled by wait_finished.
  std::atomic<bool> finished{false};

  // The device while the thread reads from it, so that a stopper can interrupt a stuck read.
  std::mutex slot_mutex;
  std::shared_ptr<CameraDevice> device;  // guarded by slot_mutex

  // The start result: sent at most once by the thread; `closed` when the thread ended.
  std::mutex result_mutex;
  std::condition_variable result_changed;
  std::optional<std::expected<void, std::string>> result;  // guarded by result_mutex
  // Ends the starter's wait even when the thread finished without sending a result.
  bool closed = false;                                     // guarded by result_mutex
  bool sent = false;                                       // thread only

  void send(std::expected<void, std::string> value) {
    // The first value wins. The loop calls this after every picture, so later calls return here
    // without touching the mutex.
    if (sent) return;
    sent = true;
    {
      std::lock_guard lock(result_mutex);
      result = std::move(value);
    }
    result_changed.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(result_mutex);
      closed = true;
    }
    result_changed.notify_all();
  }
};

namespace {

CameraOpener default_opener() {
  return [] { return open_chosen_camera(std::nullopt); };
}

std::string describe(const FrameFormat& f) {
  return "Format { width: " + std::to_string(f.width) + ", height: " + std::to_string(f.height) +
         ", stride: " + std::to_string(f.stride) + " }";
}

// The thread body after the device is open: returns the error that ended the capture, if any.
std::optional<std::string> capture(CameraCapture::Shared& shared, CameraSink& sink,
                                   const std::shared_ptr<CameraDevice>& device) {
  platform_log()->info("opening camera camera={}", device->name());
  const auto modes = device->modes();
  const auto chosen = choose_camera_mode(modes);
  if (!chosen) return "the camera offers no video mode";
  const CameraMode& mode = modes[*chosen];
  platform_log()->info("camera mode width={} height={} fps={} subtype={}", mode.width, mode.height,
                       mode.fps, pixel_format_name(mode.format));
  auto format = device->start(mode);
  if (!format) return format.error();
  {
    // Published only once the device has started; from here stop() can interrupt its reads.
    std::lock_guard lock(shared.slot_mutex);
    shared.device = device;
  }
  bool warned = false;
  // The frames' buffers, reused once the call and the self view have let go of them.
  brenthal::I420BufferPool buffers;
  while (!shared.stop.load()) {
    auto frame = device->read();
    // An interrupted read may come back as an error, so the flag is looked at first and a
    // requested stop is not reported as a failure.
    if (shared.stop.load()) break;
    if (!frame) return frame.error();
    // A read may succeed without a picture; going round again also checks the stop flag.
    if (!*frame) continue;
    auto buffer = frame_to_i420(**frame, buffers);
    if (!buffer) {
      if (!warned) {
        warned = true;
        platform_log()->warn("camera frames don't fit their format; dropping them format={}",
                             describe((*frame)->format));
      }
      // A dropped frame sends no result, so a camera that delivers nothing else runs into the
      // starter's first-picture limit.
      continue;
    }
    push_camera_frame(sink, *buffer);
    // Sent after the push, so the starter wakes only once the first picture has been handed on.
    shared.send({});
  }
  return std::nullopt;
}

// Holds its own share of `shared`, which keeps the flags and the mutexes alive if stop() gives up
// and detaches the thread.
void run_camera_thread(std::shared_ptr<CameraCapture::Shared> shared, CameraSink sink,
                       CameraOpener open) {
  pthread_setname_np(pthread_self(), "camera");
  std::optional<std::string> error;
  // An exception that left the thread function would end the whole process, so it becomes an error
  // text instead.
  try {
    auto device = open();
    if (!device) {
      error = device.error();
    } else {
      std::shared_ptr<CameraDevice> shared_device(std::move(*device));
      error = capture(*shared, sink, shared_device);
      // Empties the slot so that a later stop() finds no device to interrupt.
      std::lock_guard lock(shared->slot_mutex);
      shared->device.reset();
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error) {
    // Before the first picture the starter is still waiting and gets the error. Afterwards nobody
    // waits, so it is logged, unless a stop was asked for.
    if (!shared->sent) {
      shared->send(std::unexpected(*error));
    } else if (!shared->stop.load()) {
      platform_log()->warn("camera stopped: {}", *error);
    }
  }
  // Comes after any send, so a starter that sees `closed` also finds the result.
  shared->close();
  shared->finished.store(true);
}

std::int64_t wall_clock_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::expected<std::unique_ptr<CameraDevice>, std::string> open_chosen_camera(
    const std::optional<std::string>& chosen) {
  if (synthetic_camera_wanted()) {
    platform_log()->info("using the synthetic camera (ORVIX_FAKE_CAMERA)");
    return std::make_unique<SyntheticCamera>();
  }
  return open_v4l2_camera(chosen);
}

void push_camera_frame(CameraSink& sink, const brenthal::I420Buffer& buffer) {
  // Owns nothing until a gate is locked, which is what the unlock further down tests for.
  std::unique_lock<std::mutex> gate;
  if (sink.gate) {
    gate = std::unique_lock(sink.gate->mutex);
    // Checked under the mutex, which stays held through capture_native: a handover has to wait for
    // a push in progress, so two cameras never feed the source at once.
    if (sink.gate->holder != sink.ticket) return;
  }
  if (sink.pushed == 0) {
    platform_log()->info("first camera frame width={} height={}", buffer.width(), buffer.height());
  }
  ++sink.pushed;
  const auto elapsed = std::chrono::steady_clock::now() - sink.started;
  // Whole microseconds, rounded down: 1,500 ns gives 1, while 900 ns or a start time in the future
  // gives 0 and falls back to the wall clock below.
  std::int64_t timestamp_us =
      elapsed.count() > 0 ? std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()
                          : 0;
  if (timestamp_us == 0) timestamp_us = wall_clock_us();
  auto builder = brenthal::new_video_frame_builder();
  builder->set_video_frame_buffer(buffer.buffer());
  builder->set_timestamp_us(timestamp_us);
  builder->set_rotation(0);
  auto frame = builder->build();
  if (sink.video_source) (void)sink.video_source->capture_native(*frame);
  // Released before the self view runs, so a slow view does not hold up another capture at the
  // gate.
  if (gate) gate.unlock();
  if (sink.self_view && *sink.self_view) (*sink.self_view)(livekit::shared_video_frame(buffer, timestamp_us));
}

CameraCapture::CameraCapture(std::shared_ptr<Shared> shared, std::thread thread,
                             CameraThreadDeps deps)
    : shared_(std::move(shared)), thread_(std::move(thread)), deps_(std::move(deps)) {}

// Destroying a thread that is still joinable would end the process; stop() always leaves it joined
// or detached.
CameraCapture::~CameraCapture() { stop(); }

// Polls every 10 ms, because std::thread has no join with a time limit. A limit of zero still
// looks at the flag once.
bool CameraCapture::wait_finished(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!shared_->finished.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Works in stages: raise the flag and wait, interrupt the device and wait again, then let the
// thread go. With the default limits that is 500 ms and then 1,500 ms.
void CameraCapture::stop() {
  shared_->stop.store(true);
  // No longer joinable after a join or a detach, so a second call ends here.
  if (!thread_.joinable()) return;
  if (wait_finished(deps_.stop_grace)) {
    thread_.join();
    return;
  }
  platform_log()->warn("camera: a read is stuck; shutting the camera down");
  {
    std::lock_guard lock(shared_->slot_mutex);
    // Null when the thread has not yet started the device or has already let go of it.
    if (shared_->device) shared_->device->interrupt();
  }
  if (wait_finished(deps_.stuck_grace)) {
    thread_.join();
    return;
  }
  platform_log()->warn("camera: still stuck; not waiting");
  thread_.detach();
}

std::expected<std::unique_ptr<CameraCapture>, std::string> start_camera_thread(
    std::shared_ptr<livekit::VideoSource> source, video::SharedVideoSink self_view,
    CameraThreadDeps deps) {
  return start_camera_thread(
      CameraTarget{.video_source = std::move(source), .self_view = std::move(self_view)},
      std::move(deps));
}

std::expected<std::unique_ptr<CameraCapture>, std::string> start_camera_thread(
    CameraTarget target, CameraThreadDeps deps) {
  auto shared = std::make_shared<CameraCapture::Shared>();
  CameraSink sink{.self_view = std::move(target.self_view),
                  .video_source = std::move(target.video_source),
                  .started = target.started,
                  .gate = std::move(target.gate),
                  .ticket = target.ticket};
  CameraOpener open = deps.open ? deps.open : default_opener();
  std::thread thread;
  try {
    thread = std::thread(run_camera_thread, shared, std::move(sink), std::move(open));
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("camera thread: ") + e.what());
  }
  // Read before deps is moved away on the next line.
  const auto limit = deps.first_picture_limit;
  auto capture = std::make_unique<CameraCapture>(shared, std::move(thread), std::move(deps));

  std::unique_lock lock(shared->result_mutex);
  // The predicate is tested before sleeping, so a result sent before this wait began is not
  // missed.
  const bool answered = shared->result_changed.wait_for(
      lock, limit, [&] { return shared->result.has_value() || shared->closed; });
  std::optional<std::expected<void, std::string>> result = shared->result;
  // The thread needs this mutex to send and to close; keeping it during the stop below would leave
  // the thread unable to finish.
  lock.unlock();
  if (answered && result && *result) return capture;
  capture->stop();
  if (!answered) {
    // The limit is cut to whole seconds: 10,000 ms reads "10s" and 2,500 ms would read "2s".
    return std::unexpected(
        "the camera sent no picture in " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + "s");
  }
  if (!result) return std::unexpected(std::string("the camera thread ended"));
  return std::unexpected(result->error());
}

}  // namespace orvix_core::camera
