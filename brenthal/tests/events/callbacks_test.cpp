// The entry points back to the room client: a fault escaping a handler ends the process instead
// of unwinding through libwebrtc's threads.

#include <gtest/gtest.h>

#include <stdexcept>

#include "brenthal/src/events/callbacks.h"

namespace brenthal {
namespace {

struct Throwing final : DataChannelObserver, PeerConnectionObserver, AudioSinkObserver {
  void on_message(std::span<const uint8_t>, bool) override { throw std::runtime_error("boom"); }
  void on_renegotiation_needed() override { throw std::runtime_error("boom"); }
  void on_data(std::span<const int16_t>, int32_t, size_t, size_t) override {
    throw std::runtime_error("boom");
  }
};

TEST(CallbackEntryPoints, AFaultEscapingAHandlerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto observer = std::make_shared<Throwing>();
  DataChannelObserverWrapper channel(observer);
  PeerConnectionObserverWrapper peer(observer);
  AudioSinkWrapper sink(observer);
  EXPECT_DEATH(channel.on_message({}, true), "");
  EXPECT_DEATH(peer.on_renegotiation_needed(), "");
  EXPECT_DEATH(sink.on_data({}, 48000, 1, 0), "");
}

}  // namespace
}  // namespace brenthal
