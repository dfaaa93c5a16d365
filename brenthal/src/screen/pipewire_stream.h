// A PipeWire video stream of the screen or window the ScreenCast portal granted, read where it
// lies: the stream's buffers are mapped once, when PipeWire hands them over, and a capture reads
// the newest frame in its buffer, converting from there into the frame it sends. No frame is
// copied on the way, and nothing is mapped or unmapped per frame.
//
//   auto stream = PipeWireStream::open(fd, node);     // from OpenPipeWireRemote and Start
//   if (auto frame = stream->acquire()) { convert(frame->data, ...); stream->release(); }
//
// PipeWire runs the stream on a thread of its own, which keeps the newest buffer and gives the
// older ones back. acquire() and release() come from one capture thread at a time; while a frame
// is held, PipeWire gets newer ones but the held buffer stays mapped (a size change waits for its
// release). Destroying the stream disconnects it and ends its thread; no frame may be held then.
// Frames are 32-bit B, G, R, x bytes in memory (libyuv's ARGB); the stream offers only those
// two formats (BGRx, BGRA) and shared memory (no DMA-BUF, so no GPU is needed).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace brenthal {

class PipeWireStream {
 public:
  struct Frame {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
  };

  // Connects to node `node` of the PipeWire remote `fd`, which it takes over (closed on failure
  // too). The error is a sentence.
  [[nodiscard]] static std::expected<std::unique_ptr<PipeWireStream>, std::string> open(
      int fd, uint32_t node);

  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  // The newest frame, held until release(); none before the first one came. At most one held.
  [[nodiscard]] std::optional<Frame> acquire();
  void release();

  // Whether the stream has ended for good (the producer went, or PipeWire failed): no frame
  // will come any more.
  [[nodiscard]] bool failed() const;

  struct State;

 private:
  explicit PipeWireStream(std::unique_ptr<State> state);
  const std::unique_ptr<State> state_;
};

}  // namespace brenthal
