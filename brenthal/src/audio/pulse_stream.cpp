#include "brenthal/src/audio/pulse_stream.h"

#include "brenthal/src/runtime/task_batch.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtc_base/logging.h"

namespace brenthal {

// What one run's callbacks need; they run on the loop's thread only.
struct PulseStreamLoop::Run {
  PulseStreamFormat format;
  const CaptureFrame* on_frame = nullptr;
  const PlayoutFrame* fill_frame = nullptr;
  const PlayoutLatency* on_latency = nullptr;
  const Moved* on_moved = nullptr;
  std::vector<int16_t> frame;  // one frame, made before the stream starts
  size_t requests = 0;         // playout: write requests so far
  size_t filled_bytes = 0;     // capture: bytes of `frame` already received

  [[nodiscard]] size_t frame_bytes() const { return frame.size() * sizeof(int16_t); }

  // Capture: appends `size` bytes (silence when `bytes` is null, a hole in the stream) and
  // hands on every frame they complete.
  void receive(const uint8_t* bytes, size_t size) {
    auto* out = reinterpret_cast<uint8_t*>(frame.data());
    while (size > 0) {
      const size_t take = std::min(size, frame_bytes() - filled_bytes);
      if (bytes) {
        std::memcpy(out + filled_bytes, bytes, take);
        bytes += take;
      } else {
        std::memset(out + filled_bytes, 0, take);
      }
      filled_bytes += take;
      size -= take;
      if (filled_bytes == frame_bytes()) {
        (*on_frame)(frame);
        filled_bytes = 0;
      }
    }
  }
};

namespace {

constexpr size_t kRequestsPerTimingUpdate = 50;

void on_readable(pa_stream* stream, size_t, void* data) {
  auto& run = *static_cast<PulseStreamLoop::Run*>(data);
  // libwebrtc's encoder gets the frames of this read in one wake-up.
  const TaskBatch batch;
  while (pa_stream_readable_size(stream) > 0) {
    const void* bytes = nullptr;
    size_t size = 0;
    if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0) return;
    run.receive(static_cast<const uint8_t*>(bytes), size);
    pa_stream_drop(stream);
  }
}

void on_moved(pa_stream* stream, void* data) {
  auto& run = *static_cast<PulseStreamLoop::Run*>(data);
  if (run.on_moved && *run.on_moved) {
    const char* device = pa_stream_get_device_name(stream);
    (*run.on_moved)(device ? device : "");
  }
}

void on_writable(pa_stream* stream, size_t room, void* data) {
  auto& run = *static_cast<PulseStreamLoop::Run*>(data);
  // Whole frames covering the room: a remainder left unwritten may keep the buffer below its
  // start level, and the server asks again only once the sink has taken some.
  const size_t frames = (room + run.frame_bytes() - 1) / run.frame_bytes();
  // A request's worth of frames goes in one block of the server's memory: the server hands back
  // every block it has played with a message of its own, which wakes this thread.
  for (size_t done = 0; done < frames;) {
    const size_t count = std::min(frames - done, std::max<size_t>(run.format.fragment_frames, 1));
    void* block = nullptr;
    size_t block_bytes = count * run.frame_bytes();
    if (pa_stream_begin_write(stream, &block, &block_bytes) < 0 || !block ||
        block_bytes < count * run.frame_bytes()) {
      // No block that large: this frame alone, copied.
      if (block) pa_stream_cancel_write(stream);
      (*run.fill_frame)(run.frame);
      if (pa_stream_write(stream, run.frame.data(), run.frame_bytes(), nullptr, 0,
                          PA_SEEK_RELATIVE) < 0) {
        return;
      }
      ++done;
      continue;
    }
    auto* samples = static_cast<int16_t*>(block);
    for (size_t i = 0; i < count; ++i)
      (*run.fill_frame)(std::span<int16_t>(samples + i * run.frame.size(), run.frame.size()));
    if (pa_stream_write(stream, block, count * run.frame_bytes(), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
      return;
    }
    done += count;
  }
  // The server's timing, asked for now and then and interpolated in between: updated
  // automatically, it costs wake-ups of its own several times a second.
  if (run.requests++ % kRequestsPerTimingUpdate == 0)
    if (auto* op = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(op);
  pa_usec_t latency = 0;
  int negative = 0;
  if (frames > 0 && *run.on_latency && pa_stream_get_latency(stream, &latency, &negative) == 0)
    (*run.on_latency)(negative ? 0 : latency);
}

}  // namespace

PulseStreamLoop::End PulseStreamLoop::run_capture(const std::optional<std::string>& device,
                                                  const PulseStreamFormat& format,
                                                  const char* name, const CaptureFrame& on_frame,
                                                  const Opened& on_open, const Moved& on_moved) {
  Run run{.format = format, .on_frame = &on_frame, .on_moved = &on_moved};
  return this->run(PA_STREAM_RECORD, device, format, name, run, on_open);
}

PulseStreamLoop::End PulseStreamLoop::run_playout(const std::optional<std::string>& device,
                                                  const PulseStreamFormat& format,
                                                  const char* name, const PlayoutFrame& fill_frame,
                                                  const PlayoutLatency& on_latency,
                                                  const Opened& on_open, const Moved& on_moved) {
  Run run{.format = format,
          .fill_frame = &fill_frame,
          .on_latency = &on_latency,
          .on_moved = &on_moved};
  return this->run(PA_STREAM_PLAYBACK, device, format, name, run, on_open);
}

void PulseStreamLoop::stop() {
  stopped_.store(true);
  wakeable_.wake();
}

void PulseStreamLoop::restart() {
  restarted_.store(true);
  wakeable_.wake();
}

PulseStreamLoop::End PulseStreamLoop::run(pa_stream_direction_t kind,
                                          const std::optional<std::string>& device,
                                          const PulseStreamFormat& format, const char* name,
                                          Run& run, const Opened& on_open) {
  run.frame.assign(format.frame_samples * format.channels, 0);
  std::optional<PulseConnection> connection(std::in_place, wakeable_, "Orvix");
  pa_mainloop* const loop = connection->loop();
  if (!loop) return End::CannotOpen;
  pa_context* const context = connection->context();
  pa_stream* stream = nullptr;
  bool opened = false;
  auto fail = [&](const char* what) {
    RTC_LOG(LS_ERROR) << "PulseAudio: cannot open " << name << ": " << what;
  };
  // Iterates the loop until `ready` holds; false on a stop, a loop error or when `good` fails.
  auto iterate_until = [&](auto ready, auto good) {
    while (!ending()) {
      if (ready()) return true;
      if (!good() || pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return false;
  };

  if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
    fail(context ? pa_strerror(pa_context_errno(context)) : "no context");
  } else if (!iterate_until(
                 [&] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                 [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); })) {
    if (!ending()) fail(pa_strerror(pa_context_errno(context)));
  } else {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, format.rate,
                              static_cast<uint8_t>(format.channels)};
    const auto frame_bytes = static_cast<uint32_t>(run.frame_bytes());
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(frame_bytes * format.target_frames);
    attr.minreq = static_cast<uint32_t>(frame_bytes * format.fragment_frames);
    attr.fragsize = static_cast<uint32_t>(frame_bytes * format.fragment_frames);
    stream = pa_stream_new(context, name, &spec, nullptr);
    int connected = -1;
    if (stream) pa_stream_set_moved_callback(stream, on_moved, &run);
    if (stream && kind == PA_STREAM_RECORD) {
      pa_stream_set_read_callback(stream, on_readable, &run);
      connected = pa_stream_connect_record(stream, device ? device->c_str() : nullptr, &attr,
                                           PA_STREAM_ADJUST_LATENCY);
    } else if (stream) {
      pa_stream_set_write_callback(stream, on_writable, &run);
      connected = pa_stream_connect_playback(
          stream, device ? device->c_str() : nullptr, &attr,
          static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING),
          nullptr, nullptr);
    }
    if (connected < 0 ||
        !iterate_until([&] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                       [&] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); })) {
      if (!ending()) fail(pa_strerror(pa_context_errno(context)));
    } else {
      opened = true;
      if (on_open) on_open();
      // The audio moves in the stream's callbacks while the loop waits for the server.
      iterate_until([] { return false; },
                    [&] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
      if (!ending())
        RTC_LOG(LS_WARNING) << "PulseAudio: the " << name
                            << " stream ended: " << pa_strerror(pa_context_errno(context));
    }
  }

  if (stream) {
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
  connection.reset();
  if (stopped_.load()) return End::Stopped;
  if (restarted_.exchange(false)) return End::Restarted;
  return opened ? End::Lost : End::CannotOpen;
}

}  // namespace brenthal
