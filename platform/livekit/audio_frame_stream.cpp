/*
 * A single-producer, single-reader ring driven by two counters that only grow: `head_ - tail_` is
 * the fill level, and a counter modulo the slot count picks the slot. Each side stores only its
 * own counter.
 */
#include "platform/livekit/audio_frame_stream.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace livekit {

// At least one slot is kept, since push() and try_next() take a modulo by the slot count.
AudioFrameStream::AudioFrameStream(const boost::asio::any_io_executor& executor,
                                   std::size_t capacity)
    : executor_(executor), slots_(std::max<std::size_t>(capacity, 1)) {}

bool AudioFrameStream::push(std::span<const int16_t> samples) {
  if (closed_.load(std::memory_order_acquire)) {
    return false;
  }
  // 1000 samples become frames of 480, 480 and 40; an empty span still queues one frame with no
  // samples.
  do {
    const std::size_t count = std::min(samples.size(), AudioFrame::kSamplesPer10Ms);
    const uint64_t head = head_.load(std::memory_order_relaxed);
    // With 200 slots, head 200 and tail 0 the ring is full and the new frame is dropped, yet
    // push() still returns true.
    if (head - tail_.load(std::memory_order_acquire) >= slots_.size()) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
    } else {
      Slot& slot = slots_[head % slots_.size()];
      std::copy_n(samples.begin(), count, slot.samples.begin());
      slot.count = count;
      // Must follow the copy: the release store makes the samples visible to a reader that sees
      // the new head.
      head_.store(head + 1, std::memory_order_release);
    }
    samples = samples.subspan(count);
  } while (!samples.empty());
  return true;
}

void AudioFrameStream::close() { closed_.store(true, std::memory_order_release); }

std::optional<AudioFrame> AudioFrameStream::try_next() {
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail == head_.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  const Slot& slot = slots_[tail % slots_.size()];
  AudioFrame frame;
  frame.samples.assign(slot.samples.begin(), slot.samples.begin() + slot.count);
  // Frees the slot for the producer, so it must come after the samples are copied out.
  tail_.store(tail + 1, std::memory_order_release);
  return frame;
}

boost::asio::awaitable<std::optional<AudioFrame>> AudioFrameStream::next() {
  // The stream stays alive while its reader waits.
  auto self = shared_from_this();
  boost::asio::steady_timer timer(executor_);
  for (;;) {
    // Closed is read first: frames pushed before close() are still taken.
    const bool ended = closed();
    if (auto frame = try_next()) {
      co_return frame;
    }
    if (ended) {
      co_return std::nullopt;
    }
    timer.expires_after(kReadPoll);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

}  // namespace livekit
