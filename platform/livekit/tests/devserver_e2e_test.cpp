// Two room clients in one room of the devserver's media server: data packets
// to all and to one identity, attributes, a leave with its reason, and a
// published microphone heard on the other side, and a published video track
// whose synthetic frames the other side decodes at their size.
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"
#include "platform/livekit/testing/run_coro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {
namespace {

namespace asio = boost::asio;
using test::run_coro;
using namespace std::chrono_literals;

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

class DevserverE2eTest : public test::DevserverSuite {
 protected:
  Connection join(const std::string& room, const std::string& identity) {
    RoomClient client({.retry_delay = 100ms});
    auto c = run_coro(io_, client.connect(server_->media_url(), test::media_token(room, identity),
                                          RoomOptions{}));
    EXPECT_TRUE(c) << (c ? "" : c.error().message);
    return c ? *c : Connection{};
  }

  // Reads events until one satisfies `match`; gives up after `limit`.
  template <typename T>
  std::optional<T> wait_for(const Connection& c, std::function<bool(const T&)> match,
                            std::chrono::milliseconds limit = 10s) {
    auto found = run_coro(io_, read_until<T>(c.events, std::move(match), limit));
    return found;
  }

  template <typename T>
  static asio::awaitable<std::optional<T>> read_until(std::shared_ptr<RoomEvents> events,
                                                      std::function<bool(const T&)> match,
                                                      std::chrono::milliseconds limit) {
    auto executor = co_await asio::this_coro::executor;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      while (auto event = events->try_next()) {
        if (const T* t = std::get_if<T>(&*event); t && match(*t)) {
          co_return *t;
        }
      }
      if (events->closed()) {
        co_return std::nullopt;
      }
      asio::steady_timer timer(executor, 10ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_return std::nullopt;
  }

  // Sends until the receiver has the packet: the receiver's channels may
  // open a little after the join.
  bool deliver(Connection& from, Connection& to, const std::string& text,
               DataPacketOptions options) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto sent = run_coro(io_, from.room->local_participant().publish_data(bytes(text), options));
      EXPECT_TRUE(sent) << (sent ? "" : sent.error().message);
      auto got = wait_for<DataReceived>(
          to, [&](const DataReceived& d) { return d.payload == bytes(text); }, 500ms);
      if (got) {
        EXPECT_EQ(got->sender, from.room->local_participant().identity());
        EXPECT_EQ(got->topic, options.topic);
        return true;
      }
    }
    return false;
  }

  // Alice mutes her published track `sid`, then takes it back: bob sees it muted, then
  // unsubscribed.
  void mute_then_unpublish(Connection& alice, Connection& bob, const LocalTrack& track,
                           const std::string& sid) {
    ASSERT_TRUE(alice.room->local_participant().set_track_muted(sid, true));
    EXPECT_FALSE(track.enabled());
    auto muted = wait_for<TrackMuted>(
        bob, [](const TrackMuted& m) { return m.identity == "alice" && !m.local; });
    ASSERT_TRUE(muted);
    EXPECT_TRUE(muted->publication.muted);

    ASSERT_TRUE(run_coro(io_, alice.room->local_participant().unpublish_track(sid)));
    EXPECT_TRUE(wait_for<TrackUnsubscribed>(
        bob, [](const TrackUnsubscribed& t) { return t.identity == "alice"; }, 15s));
  }

  template <typename Stream>
  static asio::awaitable<decltype(std::declval<Stream&>().try_next())> next_frame(
      std::shared_ptr<Stream> stream, std::chrono::milliseconds limit) {
    auto executor = co_await asio::this_coro::executor;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto frame = stream->try_next()) {
        co_return frame;
      }
      asio::steady_timer timer(executor, 10ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_return std::nullopt;
  }

  // Alice's camera in a call with bob, who is subscribed to it.
  struct CameraCall;
  // Alice and bob join `room`; alice publishes a camera of `width` x `height` fed at 30
  // frames a second. `call` is complete unless a fatal failure was recorded.
  void start_camera_call(const std::string& room, int width, int height, CameraCall& call);

  asio::io_context io_;
};

TEST_F(DevserverE2eTest, TwoClientsExchangeDataAttributesAndLeave) {
  auto alice = join("e2e-1", "alice");
  auto bob = join("e2e-1", "bob");
  ASSERT_TRUE(alice.room && bob.room);
  EXPECT_TRUE(wait_for<ParticipantConnected>(
      alice, [](const ParticipantConnected& p) { return p.participant.identity == "bob"; }));
  EXPECT_TRUE(bob.room->remote_participants().contains("alice"));

  // To everyone, then to one identity; a packet for someone absent reaches nobody.
  ASSERT_TRUE(deliver(alice, bob, "to all", {.topic = "yantcall.transcript"}));
  ASSERT_TRUE(deliver(alice, bob, "to bob",
                      {.topic = "yantcall.transcript", .destination_identities = {"bob"}}));
  ASSERT_TRUE(
      run_coro(io_, alice.room->local_participant().publish_data(
                        bytes("to carol"), {.topic = "t", .destination_identities = {"carol"}})));
  ASSERT_TRUE(deliver(alice, bob, "marker", {.topic = "t"}));
  ASSERT_TRUE(deliver(bob, alice, "back", {.topic = "yantcall.transcript"}));

  // Attributes: confirmed for the sender, announced to the other.
  auto set = run_coro(io_, alice.room->local_participant().set_attributes({{"orvix.away", "1"}}));
  ASSERT_TRUE(set) << set.error().message;
  auto changed = wait_for<AttributesChanged>(
      bob, [](const AttributesChanged& a) { return a.identity == "alice"; });
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->changed, (AttributeMap{{"orvix.away", "1"}}));
  EXPECT_EQ(bob.room->remote_participants().at("alice").attributes.at("orvix.away"), "1");

  auto stats = run_coro(io_, alice.room->stats());
  ASSERT_TRUE(stats);
  ASSERT_FALSE(stats->publisher.empty());
  EXPECT_GT(stats->publisher[0].bytes_sent.value_or(0), 0u);
  ASSERT_FALSE(stats->subscriber.empty());
  EXPECT_GT(stats->subscriber[0].bytes_received.value_or(0), 0u);

  // Bob leaves: Alice sees why.
  run_coro(io_, bob.room->close());
  auto left = wait_for<ParticipantDisconnected>(
      alice, [](const ParticipantDisconnected& p) { return p.participant.identity == "bob"; });
  ASSERT_TRUE(left);
  EXPECT_EQ(left->reason, DisconnectReason::ClientInitiated);
  run_coro(io_, alice.room->close());
}

// Pushes a 440 Hz tone of amplitude 8000 at 48 kHz, 10 ms a frame in real time, from its own
// thread, as a microphone would; silence instead once told to.
class TonePusher {
 public:
  static constexpr double kFrequency = 440.0;
  static constexpr double kAmplitude = 8000.0;

  explicit TonePusher(std::shared_ptr<AudioSource> source)
      : thread_([this, source] {
          std::vector<int16_t> frame(480);
          auto next = std::chrono::steady_clock::now();
          for (int64_t n = 0; !stop_;) {
            for (auto& sample : frame) {
              sample = silent_
                           ? int16_t{0}
                           : static_cast<int16_t>(kAmplitude * std::sin(2 * std::numbers::pi *
                                                                        kFrequency * n / 48000.0));
              ++n;
            }
            source->capture_frame(frame, 48000, 1);
            next += 10ms;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~TonePusher() {
    stop_ = true;
    thread_.join();
  }
  void go_silent() { silent_ = true; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::thread thread_;
};

// The level (root mean square) and the pitch of some audio. The pitch is the median of the
// periods between upward crossings (with a margin either side of zero), so that a concealed
// packet or a stretch the receiver's jitter buffer made on a busy machine does not move it.
struct Heard {
  double rms = 0;
  double frequency = 0;
};

Heard hear(const std::vector<int16_t>& samples, int sample_rate) {
  constexpr int kMargin = 1000;
  double squares = 0;
  std::vector<std::size_t> rises;
  bool below = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    squares += static_cast<double>(samples[i]) * samples[i];
    if (samples[i] < -kMargin) {
      below = true;
    } else if (below && samples[i] > kMargin) {
      below = false;
      rises.push_back(i);
    }
  }
  std::vector<std::size_t> periods;
  for (std::size_t i = 1; i < rises.size(); ++i) periods.push_back(rises[i] - rises[i - 1]);
  double frequency = 0;
  if (!periods.empty()) {
    std::ranges::nth_element(periods, periods.begin() + periods.size() / 2);
    frequency = static_cast<double>(sample_rate) / periods[periods.size() / 2];
  }
  return {std::sqrt(squares / static_cast<double>(samples.size())), frequency};
}

TEST(AudioSource, TakesWellFormedFramesOnly) {
  struct Row {
    int rate;
    int channels;
    std::size_t samples;
    bool taken;
  };
  AudioSource source;
  for (const Row& row : std::vector<Row>{{48000, 1, 480, true},
                                         {44100, 2, 882, true},
                                         {16000, 1, 160, true},
                                         {48000, 2, 480, false},
                                         {48000, 1, 479, false},
                                         {22050, 1, 220, false},
                                         {48000, 3, 1440, false},
                                         {48000, 0, 0, false},
                                         {-48000, 1, 480, false}}) {
    std::vector<int16_t> samples(row.samples);
    EXPECT_EQ(source.capture_frame(samples, row.rate, row.channels), row.taken)
        << row.rate << " Hz, " << row.channels << " channels, " << row.samples;
  }
  EXPECT_EQ(source.captured_frames(), 3u);
}

TEST_F(DevserverE2eTest, ACallerFedToneIsHeardByTheOtherAtItsLevelAndPitch) {
  auto alice = join("e2e-2", "alice");
  auto bob = join("e2e-2", "bob");
  ASSERT_TRUE(alice.room && bob.room);
  EXPECT_FALSE(alice.room->create_audio_track("tone", nullptr));
  auto source = std::make_shared<AudioSource>();
  auto mic = alice.room->create_audio_track("tone", source);
  ASSERT_TRUE(mic) << mic.error().message;
  EXPECT_EQ((*mic)->kind(), TrackKind::Audio);
  TonePusher pusher(source);
  auto published = run_coro(io_, alice.room->local_participant().publish_track(
                                     *mic, {.source = TrackSource::Microphone}));
  ASSERT_TRUE(published) << published.error().message;
  EXPECT_TRUE(published->sid.starts_with("TR_")) << published->sid;
  EXPECT_EQ(alice.room->local_participant().tracks().size(), 1u);

  auto subscribed = wait_for<TrackSubscribed>(
      bob, [](const TrackSubscribed& t) { return t.identity == "alice"; }, 15s);
  ASSERT_TRUE(subscribed);
  EXPECT_EQ(subscribed->publication.sid, published->sid);
  EXPECT_EQ(subscribed->publication.source, TrackSource::Microphone);
  ASSERT_EQ(subscribed->track->kind(), TrackKind::Audio);

  // Remote audio comes as 10 ms frames of 48 kHz mono. Once the tone has started, half a
  // second of it has the level and the pitch that were sent (through two Opus codecs).
  auto stream = subscribed->track->open_audio(io_.get_executor(), kAudioStreamFrames);
  std::vector<int16_t> tone;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (tone.size() < 24000 && std::chrono::steady_clock::now() < deadline) {
    auto frame = run_coro(io_, next_frame(stream, 1s));
    if (!frame) continue;
    EXPECT_EQ(frame->samples.size(), AudioFrame::kSamplesPer10Ms);
    const bool loud = std::ranges::any_of(frame->samples, [](int16_t s) { return s > 2000; });
    if (!tone.empty() || loud)
      tone.insert(tone.end(), frame->samples.begin(), frame->samples.end());
  }
  ASSERT_EQ(tone.size(), 24000u) << "bob heard no tone from alice";
  const Heard heard = hear(tone, 48000);
  EXPECT_NEAR(heard.frequency, TonePusher::kFrequency, 15.0);
  const double sent_rms = TonePusher::kAmplitude / std::numbers::sqrt2;
  EXPECT_GT(heard.rms, sent_rms * 0.5);
  EXPECT_LT(heard.rms, sent_rms * 1.5);

  // Silence goes out as Opus DTX: a small packet now and then instead of one every 20 ms.
  auto sent = [&] {
    auto stats = run_coro(io_, alice.room->stats());
    return stats && !stats->publisher.empty() ? stats->publisher[0].bytes_sent.value_or(0) : 0;
  };
  const auto tone_start = sent();
  std::this_thread::sleep_for(2s);
  const auto tone_bytes = sent() - tone_start;
  pusher.go_silent();
  std::this_thread::sleep_for(1s);  // the encoder's hangover
  const auto silence_start = sent();
  std::this_thread::sleep_for(2s);
  const auto silence_bytes = sent() - silence_start;
  EXPECT_GT(tone_bytes, 4000u);
  EXPECT_LT(silence_bytes, tone_bytes / 10) << "tone " << tone_bytes << " bytes in 2 s";

  ASSERT_NO_FATAL_FAILURE(mute_then_unpublish(alice, bob, **mic, published->sid));
  run_coro(io_, alice.room->close());
  run_coro(io_, bob.room->close());
}

TEST_F(DevserverE2eTest, ARefusedJoinSaysWhyTheServerRefusedIt) {
  RoomClient client({.retry_delay = 100ms});
  // A token whose signature does not match: the server refuses it and says so.
  const std::string token = test::media_token("e2e-4", "mallory") + "x";
  auto c = run_coro(io_, client.connect(server_->media_url(), token, RoomOptions{}));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, ErrorKind::Refused);
  EXPECT_EQ(c.error().message,
            "the media server refused the join (status 401): invalid access token");
}

// A frame whose left half is bright and right half dark, so that a picture
// that went through two codecs can still be told from a grey placeholder.
VideoFrame split_frame(int width, int height, int64_t timestamp_us) {
  VideoFrame frame{width, height, timestamp_us,
                   std::vector<uint8_t>(i420_size(width, height), 128)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      frame.i420[static_cast<std::size_t>(y * width + x)] = x < width / 2 ? 220 : 30;
    }
  }
  return frame;
}

// Pushes frames at 30 a second from its own thread, as a camera would.
class FramePusher {
 public:
  FramePusher(std::shared_ptr<VideoSource> source, int width, int height)
      : thread_([this, source, width, height] {
          auto next = std::chrono::steady_clock::now();
          VideoFrame frame = split_frame(width, height, 0);
          for (int64_t i = 0; !stop_; ++i) {
            frame.timestamp_us = i * 33'333;
            source->capture_frame(frame);
            next += 33ms;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~FramePusher() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct DevserverE2eTest::CameraCall {
  Connection alice;
  Connection bob;
  std::shared_ptr<LocalTrack> camera;
  std::unique_ptr<FramePusher> pusher;
  TrackPublication published;
  TrackSubscribed subscribed;
};

void DevserverE2eTest::start_camera_call(const std::string& room, int width, int height,
                                         CameraCall& call) {
  call.alice = join(room, "alice");
  call.bob = join(room, "bob");
  ASSERT_TRUE(call.alice.room && call.bob.room);
  auto source = std::make_shared<VideoSource>(
      VideoDimensions{static_cast<uint32_t>(width), static_cast<uint32_t>(height)},
      /*is_screencast=*/false);
  auto camera = call.alice.room->create_video_track("camera", source);
  ASSERT_TRUE(camera) << camera.error().message;
  call.camera = *camera;
  call.pusher = std::make_unique<FramePusher>(source, width, height);
  auto published = run_coro(io_, call.alice.room->local_participant().publish_track(
                                     call.camera, {.source = TrackSource::Camera}));
  ASSERT_TRUE(published) << published.error().message;
  call.published = *published;
  auto subscribed = wait_for<TrackSubscribed>(
      call.bob, [](const TrackSubscribed& t) { return t.identity == "alice"; }, 15s);
  ASSERT_TRUE(subscribed);
  call.subscribed = *subscribed;
}

TEST(VideoSource, TakesWellFormedFramesOnly) {
  auto source = std::make_shared<VideoSource>(VideoDimensions{0, 0}, false);
  EXPECT_EQ(source->dimensions(), (VideoDimensions{0, 0}));
  auto odd = split_frame(33, 17, 0);  // chroma planes round up
  EXPECT_EQ(odd.i420.size(), 33u * 17 + 2 * 17 * 9);
  source->capture_frame(odd);  // nothing watches it yet: not sent, but counted
  EXPECT_EQ(source->captured_frames(), 1u);
  EXPECT_EQ(source->dimensions(), (VideoDimensions{33, 17}));

  auto short_buffer = split_frame(64, 48, 0);
  short_buffer.i420.pop_back();
  VideoFrame empty;
  auto huge = VideoFrame{VideoSource::kMaxSide + 2, 2, 0, {}};
  huge.i420.resize(i420_size(huge.width, huge.height));
  for (const auto& bad : {short_buffer, empty, huge}) {
    EXPECT_FALSE(source->capture_frame(bad)) << bad.width << "x" << bad.height;
  }
  EXPECT_EQ(source->captured_frames(), 1u);
}

TEST_F(DevserverE2eTest, PublishedVideoReachesTheOtherDecodedAtItsSize) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  CameraCall call;
  ASSERT_NO_FATAL_FAILURE(start_camera_call("e2e-3", kWidth, kHeight, call));
  auto& [alice, bob, camera, pusher, published, subscribed] = call;
  EXPECT_EQ(camera->kind(), TrackKind::Video);
  EXPECT_EQ(subscribed.publication.sid, published.sid);
  EXPECT_EQ(subscribed.publication.source, TrackSource::Camera);
  EXPECT_EQ(subscribed.publication.width, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(subscribed.publication.height, static_cast<uint32_t>(kHeight));
  ASSERT_EQ(subscribed.track->kind(), TrackKind::Video);
  EXPECT_TRUE(subscribed.track->open_audio(io_.get_executor())->closed());

  // A few decoded frames, at the size sent and with the picture sent.
  auto stream = subscribed.track->open_video(io_.get_executor(), 4);
  std::optional<VideoFrame> frame;
  for (int i = 0; i < 3; ++i) {
    frame = run_coro(io_, next_frame(stream, 15s));
    ASSERT_TRUE(frame) << "no remote video";
  }
  ASSERT_EQ(frame->width, kWidth);
  ASSERT_EQ(frame->height, kHeight);
  ASSERT_EQ(frame->i420.size(), i420_size(kWidth, kHeight));
  const auto middle = static_cast<std::size_t>(kHeight / 2 * kWidth);
  EXPECT_GT(frame->i420[middle + kWidth / 4], 170);
  EXPECT_LT(frame->i420[middle + kWidth * 3 / 4], 80);

  ASSERT_NO_FATAL_FAILURE(mute_then_unpublish(alice, bob, *camera, published.sid));
  while (stream->try_next()) {
  }
  EXPECT_TRUE(stream->closed());  // the stream ends with the subscription
  run_coro(io_, alice.room->close());
  run_coro(io_, bob.room->close());
}

// A camera starts at its full size: at the rate a sender starts with by default, libwebrtc
// would send a 1280x720 camera at 640x360 and step up only as its estimate grows, half a minute
// or more on a loopback call.
TEST_F(DevserverE2eTest, ACameraIsReceivedAtItsFullSizeFromItsFirstFrames) {
  constexpr int kWidth = 1280;
  constexpr int kHeight = 720;
  CameraCall call;
  ASSERT_NO_FATAL_FAILURE(start_camera_call("e2e-4", kWidth, kHeight, call));
  auto& [alice, bob, camera, pusher, published, subscribed] = call;

  auto stream = subscribed.track->open_video(io_.get_executor(), 4);
  auto frame = run_coro(io_, next_frame(stream, 15s));
  ASSERT_TRUE(frame) << "no remote video";
  EXPECT_EQ(frame->width, kWidth);
  EXPECT_EQ(frame->height, kHeight);
  run_coro(io_, alice.room->close());
  run_coro(io_, bob.room->close());
}

}  // namespace
}  // namespace livekit
