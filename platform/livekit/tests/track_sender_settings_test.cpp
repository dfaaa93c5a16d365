// What the sender of a published track holds: a video track's encoding caps and what it gives up
// first under load, as its publish options asked; an audio track takes neither.
#include "platform/livekit/rtc_session.h"

#include "brenthal/src/rtp/rtp_sender.h"
#include "platform/livekit/rtc_session_state.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace livekit {
namespace {

namespace asio = boost::asio;

// Runs `work` on the session's strand and waits for its result.
template <typename Work>
auto on_strand(asio::io_context& io, const Strand& strand, Work work) {
  // The coroutine refers to `work` by reference, which holds because this function stays in its
  // frame until the result is ready.
  auto future = asio::co_spawn(
      strand, [&]() -> asio::awaitable<decltype(work())> { co_return work(); },
      asio::use_future);
  // An io_context that ran out of work counts as stopped and would run nothing more, so every call
  // after the first needs this restart.
  io.restart();
  // Handlers run one at a time on this thread until the future is ready. A count of 0 means that
  // nothing ran, either because no work was left or because ten seconds passed.
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (io.run_one_for(std::chrono::seconds(10)) == 0) throw std::runtime_error("stalled");
  }
  // Hands back the result, or rethrows here what `work` threw on the strand.
  return future.get();
}

// All cases publish into one session, so its senders pile up and each case finds its own by the
// track's cid.
TEST(TrackSenderSettings, ASenderHoldsTheCapsAndDegradationPreferenceItWasPublishedWith) {
  asio::io_context io;
  Strand strand = asio::make_strand(io.get_executor());
  // Stubs only: outgoing requests and events are dropped, and no sid resolves to an identity.
  RtcSession::Callbacks callbacks{
      .send = [](proto::SignalRequest) {},
      .emit = [](RoomEvent) {},
      .remote_track = [](std::string, std::shared_ptr<RemoteTrack>) {},
      .failed = [] {},
      .identity_of_sid = [](std::string_view) { return std::optional<std::string>(); }};
  auto prepared = RtcSession::prepare(strand, RoomOptions{}, std::move(callbacks));
  ASSERT_TRUE(prepared) << prepared.error().message;
  std::shared_ptr<RtcSession> session = *prepared;

  using brenthal::DegradationPreference;
  struct Case {
    const char* name;
    TrackKind kind;
    TrackPublishOptions options;
    // Holds the engine's enum, whereas the options take livekit's enum of the same name, so the
    // test also covers the mapping between the two.
    std::optional<DegradationPreference> held;  // none: the engine's own choice
  };
  const VideoEncodingLimit limit{4'000'000, 15};
  const Case cases[] = {
      {"a motion share keeps its frame rate",
       TrackKind::Video,
       {.source = TrackSource::ScreenShare,
        .video_encoding = limit,
        .degradation_preference = livekit::DegradationPreference::MaintainFramerate},
       DegradationPreference::MaintainFramerate},
      {"a detail share keeps its resolution",
       TrackKind::Video,
       {.source = TrackSource::ScreenShare,
        .video_encoding = limit,
        .degradation_preference = livekit::DegradationPreference::MaintainResolution},
       DegradationPreference::MaintainResolution},
      {"without a preference the engine chooses",
       TrackKind::Video,
       {.source = TrackSource::Camera, .video_encoding = limit},
       std::nullopt},
      {"an audio track has no such choice",
       TrackKind::Audio,
       {.source = TrackSource::Microphone,
        .degradation_preference = livekit::DegradationPreference::MaintainFramerate},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto track = c.kind == TrackKind::Video
                     ? RtcSession::create_video_track(
                           "screen", std::make_shared<VideoSource>(VideoDimensions{1920, 1080}, true))
                     : RtcSession::create_audio_track("microphone");
    ASSERT_TRUE(track) << track.error().message;
    auto added = on_strand(io, strand, [&] { return session->add_local_track(*track, c.options); });
    ASSERT_TRUE(added) << added.error().message;
    auto cid = RtcSession::track_cid(**track);
    ASSERT_TRUE(cid);
    // The parameters are copied out on the strand, where the session's state is used. A missing
    // sender makes at() throw, which reaches the test through the future.
    const auto parameters = on_strand(io, strand, [&] {
      return RtcSessionAccess::state(*session).senders.at(*cid)->get_parameters();
    });
    // With no preference held, only the flag is compared; the value beside it is left unchecked.
    EXPECT_EQ(parameters.has_degradation_preference, c.held.has_value());
    if (c.held) {
      EXPECT_EQ(parameters.degradation_preference, static_cast<int32_t>(*c.held));
    }
    if (c.kind == TrackKind::Video) {
      // Checked fatally, since the next lines index the first encoding.
      ASSERT_EQ(parameters.encodings.size(), 1u);
      EXPECT_EQ(parameters.encodings[0].max_bitrate_bps, 4'000'000);
      EXPECT_EQ(parameters.encodings[0].max_framerate, 15);
    }
  }
  // The session is closed on its strand as well, while the io_context that runs it still exists.
  on_strand(io, strand, [&] {
    session->close();
    return true;
  });
}

}  // namespace
}  // namespace livekit
