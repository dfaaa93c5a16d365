// Remote audio for one reader, in 10 ms frames of 48 kHz mono 16-bit.
//
// The producer is the media engine's audio thread, which must never wait: its
// push() copies the samples into a ring allocated up front and publishes them
// with one atomic store, so it neither allocates nor takes a lock. The reader
// (one coroutine) takes frames out with try_next() or next(); next() looks
// again every kReadPoll while the ring is empty, since waking a coroutine from
// the audio thread would take the executor's lock.
//
// One producer thread at a time and one reader. Shared by both: the producer
// holds it weakly and stops pushing once the reader lets go. When the reader
// falls behind by the whole capacity, new frames are dropped and counted.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace livekit {

// 10 ms of remote audio: 480 samples at 48 kHz, mono, 16-bit.
struct AudioFrame {
  static constexpr int kSampleRateHz = 48000;
  static constexpr std::size_t kSamplesPer10Ms = 480;
  std::vector<int16_t> samples;
};

class AudioFrameStream : public std::enable_shared_from_this<AudioFrameStream> {
 public:
  static constexpr std::chrono::milliseconds kReadPoll{5};

  AudioFrameStream(const boost::asio::any_io_executor& executor, std::size_t capacity);
  AudioFrameStream(const AudioFrameStream&) = delete;
  AudioFrameStream& operator=(const AudioFrameStream&) = delete;

  // Producer side. Queues the samples as one frame (longer chunks as several
  // frames of kSamplesPer10Ms). False once the stream is closed.
  bool push(std::span<const int16_t> samples);
  bool push(const AudioFrame& frame) { return push(std::span<const int16_t>(frame.samples)); }
  // Ends the stream: the reader gets what is queued, then std::nullopt.
  void close();

  // Reader side.
  [[nodiscard]] std::optional<AudioFrame> try_next();
  [[nodiscard]] boost::asio::awaitable<std::optional<AudioFrame>> next();
  [[nodiscard]] bool closed() const { return closed_.load(std::memory_order_acquire); }
  [[nodiscard]] std::size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::array<int16_t, AudioFrame::kSamplesPer10Ms> samples{};
    std::size_t count = 0;
  };

  const boost::asio::any_io_executor executor_;
  std::vector<Slot> slots_;        // written by the producer at head_, read at tail_
  std::atomic<uint64_t> head_{0};  // frames published (producer)
  std::atomic<uint64_t> tail_{0};  // frames taken (reader)
  std::atomic<bool> closed_{false};
  std::atomic<std::size_t> dropped_{0};
};

// How many 10 ms audio frames an audio stream holds before dropping.
inline constexpr std::size_t kAudioStreamFrames = 200;

}  // namespace livekit
