// Every call of the process makes its connections and tracks with one peer-connection factory:
// building one starts the voice engine, audio processing and echo canceller.

#include "brenthal/src/peer/peer_connection_factory.h"
#include "platform/livekit/rtc_session_state.h"

#include <gtest/gtest.h>

namespace livekit {
namespace {

TEST(SharedFactory, OutlivesTheCallsThatUsedIt) {
  // A call takes the factory and ends; nothing holds the factory any more.
  std::weak_ptr<brenthal::PeerConnectionFactory> first = rtc_detail::shared_factory();
  ASSERT_FALSE(first.expired()) << "the factory went with the call that used it";
  EXPECT_EQ(rtc_detail::shared_factory(), first.lock()) << "the next call made a new one";
}

}  // namespace
}  // namespace livekit
