// The remote-audio ring: frames reach the reader whole and in order while the
// audio thread pushes, a full ring drops and counts new frames, a closed
// stream hands out what it holds, and a push never allocates.
#include "platform/livekit/audio_frame_stream.h"
#include "platform/livekit/testing/run_coro.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
// Allocations made by the current thread while counting is on.
thread_local bool counting_allocations = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting_allocations) {
    ++allocations;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
// Every other plain form is replaced as well, so that no allocation of this program goes
// through one allocator and comes back through another (sanitizer builds check that).
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace livekit {
namespace {

using test::run_coro;

std::vector<int16_t> chunk(int16_t value, std::size_t samples = AudioFrame::kSamplesPer10Ms) {
  return std::vector<int16_t>(samples, value);
}

// Reads until the stream ends, checking each frame; returns how many came.
boost::asio::awaitable<int> read_all(std::shared_ptr<AudioFrameStream> s) {
  int received = 0;
  int last = -1;
  while (auto frame = co_await s->next()) {
    EXPECT_EQ(frame->samples.size(), AudioFrame::kSamplesPer10Ms);
    int value = frame->samples.front();
    EXPECT_GT(value, last) << "frames come in order";
    EXPECT_TRUE(std::ranges::all_of(frame->samples, [&](int16_t x) { return x == value; }))
        << "a frame is never half overwritten";
    last = value;
    ++received;
  }
  co_return received;
}

TEST(AudioFrameStreamTest, FramesArriveWholeAndInOrderFromTheAudioThread) {
  boost::asio::io_context io;
  auto stream = std::make_shared<AudioFrameStream>(io.get_executor(), 8);
  constexpr int kFrames = 2000;
  std::thread audio([stream] {
    for (int i = 0; i < kFrames; ++i) {
      auto samples = chunk(static_cast<int16_t>(i));
      stream->push(samples);
      if (i % 50 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    stream->close();
  });
  int received = run_coro(io, read_all(stream));
  audio.join();
  EXPECT_EQ(received + static_cast<int>(stream->dropped()), kFrames);
}

TEST(AudioFrameStreamTest, AFullRingDropsNewFramesAndAClosedOneHandsOutWhatItHolds) {
  boost::asio::io_context io;
  auto stream = std::make_shared<AudioFrameStream>(io.get_executor(), 3);
  auto twenty_ms = chunk(1, 2 * AudioFrame::kSamplesPer10Ms);
  ASSERT_TRUE(stream->push(twenty_ms)) << "a 20 ms chunk becomes two frames";
  ASSERT_TRUE(stream->push(chunk(2)));
  ASSERT_TRUE(stream->push(chunk(3)));
  EXPECT_EQ(stream->dropped(), 1u);
  stream->close();
  EXPECT_FALSE(stream->push(chunk(4)));
  std::vector<int> values;
  while (auto frame = run_coro(io, stream->next())) {
    values.push_back(frame->samples.front());
  }
  EXPECT_EQ(values, (std::vector<int>{1, 1, 2}));
}

TEST(AudioFrameStreamTest, APushNeverAllocates) {
  boost::asio::io_context io;
  auto stream = std::make_shared<AudioFrameStream>(io.get_executor(), kAudioStreamFrames);
  auto samples = chunk(7);
  counting_allocations = true;
  for (std::size_t i = 0; i < kAudioStreamFrames + 10; ++i) {
    stream->push(samples);
  }
  counting_allocations = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(stream->dropped(), 10u);
  EXPECT_EQ(stream->try_next()->samples.front(), 7);
}

}  // namespace
}  // namespace livekit
