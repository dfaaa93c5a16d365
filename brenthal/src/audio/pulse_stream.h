// One direction of the audio device (playout or capture) as a PulseAudio stream run by a plain
// main loop on the calling thread.
//
// The stream's own callbacks move the audio as the server asks for it: a capture wake-up hands
// every whole 10 ms frame the server sent to `on_frame` (inside one TaskBatch, so what libwebrtc
// posts for them reaches its queues as one task each), a playout wake-up asks `fill_frame` for
// as many frames as the server has room for. One thread wakes once per fragment; there is no
// second thread and no hand-over between threads, as a blocking read or write on a threaded
// loop needs.
#pragma once

#include <pulse/def.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "brenthal/src/audio/pulse_loop.h"

namespace brenthal {

struct PulseStreamFormat {
  uint32_t rate = 48000;
  size_t channels = 2;
  size_t frame_samples = 480;  // per channel: 10 ms at 48 kHz
  // Playout: the server's buffer target and how much room it waits for before it asks again
  // (the frames of one request are written as one block).
  // Capture: `fragment_frames` frames per delivery.
  size_t target_frames = 4;
  size_t fragment_frames = 1;
};

// Runs one stream on the calling thread until `stop` is called from another thread or the
// stream fails. Made and run on one thread; `stop` may be called from any thread, any time.
class PulseStreamLoop {
 public:
  // Interleaved S16 samples of one frame (frame_samples × channels).
  using CaptureFrame = std::function<void(std::span<const int16_t>)>;
  // Fills one frame; called on this loop's thread.
  using PlayoutFrame = std::function<void(std::span<int16_t>)>;
  // The server's playout latency after each write, in microseconds.
  using PlayoutLatency = std::function<void(uint64_t)>;

  // Called once the stream is open, before audio moves.
  using Opened = std::function<void()>;
  // The server moved the stream to another device (its name): the one it was on went away, or
  // someone moved it. Called on this loop's thread, between frames.
  using Moved = std::function<void(const char* device)>;

  // How a run ended.
  enum class End : std::uint8_t {
    Stopped,     // by `stop`
    Restarted,   // by `restart`: the caller runs again, with what changed
    CannotOpen,  // no server, or no such device (the reason is logged)
    Lost,        // the stream was open and failed: its device went, or the server did
  };

  // Runs a capture stream from `device` (none: the server's default) until it ends.
  End run_capture(const std::optional<std::string>& device, const PulseStreamFormat& format,
                  const char* name, const CaptureFrame& on_frame, const Opened& on_open = {},
                  const Moved& on_moved = {});
  End run_playout(const std::optional<std::string>& device, const PulseStreamFormat& format,
                  const char* name, const PlayoutFrame& fill_frame,
                  const PlayoutLatency& on_latency, const Opened& on_open = {},
                  const Moved& on_moved = {});

  // Ends the run in progress, or the next one at its start. Thread-safe.
  void stop();
  // Allows the next run after a stop.
  void reset() {
    stopped_.store(false);
    restarted_.store(false);
  }
  // Ends the run in progress (or the next one at its start) with `End::Restarted`, once.
  // Thread-safe.
  void restart();

  struct Run;  // one run's state, as the stream's callbacks see it

 private:
  End run(pa_stream_direction_t kind, const std::optional<std::string>& device,
          const PulseStreamFormat& format, const char* name, Run& run, const Opened& on_open);
  [[nodiscard]] bool ending() const { return stopped_.load() || restarted_.load(); }

  std::atomic<bool> stopped_{false};
  std::atomic<bool> restarted_{false};
  WakeableLoop wakeable_;  // the loop of the run in progress
};

}  // namespace brenthal
