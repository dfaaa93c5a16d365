// Screen sharing: the settings a share's rate and motion give, the frames it sends, the main
// display, and the share's start and end against the fake media server with the X server's
// real screen capturer (skipped without a display).
#include "core/screen/screen_share.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "core/call/engine.h"
#include "core/call/engine_screen.h"
#include "core/screen/main_display.h"
#include "core/screen/screen_settings.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"
#include "platform/livekit/video_source.h"

namespace orvix_core::screen {
namespace {

using orvix_core::testing::eventually;
using orvix_core::testing::LogCapture;
using namespace std::chrono_literals;
using call::event::MediaProblem;
using call::event::ScreenShareChanged;

// The width follows from motion alone, the bitrate from motion and rate together, and the rate
// itself is passed through unchanged, 0 included.
TEST(ScreenSettings, RateAndMotionGiveWidthBitrateAndPreference) {
  struct Case {
    std::uint32_t rate;
    bool motion;
    std::uint32_t width;
    std::int32_t bitrate;
  };
  // The rates sit on both sides of each step: without motion 5 gives 1.5 Mbit/s and 6 gives 3;
  // with motion 30 gives 4 and 31 gives 6.
  for (const Case c : {Case{0, false, 2560, 1'500'000}, Case{5, false, 2560, 1'500'000},
                       Case{6, false, 2560, 3'000'000}, Case{30, true, 1920, 4'000'000},
                       Case{31, true, 1920, 6'000'000}}) {
    const auto s = screen_settings(c.rate, c.motion);
    EXPECT_EQ(s.max_width, c.width) << c.rate;
    EXPECT_EQ(s.max_bitrate, c.bitrate) << c.rate;
    EXPECT_EQ(s.max_framerate, c.rate);
    EXPECT_EQ(s.maintain_framerate, c.motion);
  }
  using Size = std::pair<int, int>;
  // The third argument limits the width and the height follows in proportion: 3840 to 1920 halves
  // 2160 to 1080.
  EXPECT_EQ(screen_frame_size(3840, 2160, 1920), Size(1920, 1080));
  EXPECT_EQ(screen_frame_size(3840, 2160, 2560), Size(2560, 1440));
  // 1081 * 2560 / 2561 is about 1080.6, and the height comes out as 1080.
  EXPECT_EQ(screen_frame_size(2561, 1081, 2560), Size(2560, 1080));
  // A screen narrower than the limit keeps its size; frames are not enlarged.
  EXPECT_EQ(screen_frame_size(1920, 1080, 2560), Size(1920, 1080));
}

TEST(MainDisplay, TheOnlySourceOrTheOneNamedLikeThePrimaryMonitor) {
  const PrimaryMonitor primary{"DP-1", 2560, 1440};
  // A single source is taken although its title differs from the monitor's name. The size comes
  // from the primary monitor, as the source has only an id and a title here.
  auto one = select_main_display({{7, "screen"}}, primary);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->source_id, 7);
  EXPECT_EQ(one->width, 2560);
  auto named = select_main_display({{0, "HDMI-1"}, {1, "DP-1"}}, primary);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->source_id, 1);
  // With several sources and no matching name nothing is picked, so that a wrong screen is not
  // shared by guesswork.
  EXPECT_FALSE(select_main_display({{0, "HDMI-1"}, {1, "HDMI-2"}}, primary));
  EXPECT_FALSE(select_main_display({}, primary));
  // Even a single source is refused without a primary monitor, which is where the width and height
  // come from.
  EXPECT_FALSE(select_main_display({{0, "x"}}, std::nullopt));
}

TEST(ScreenFrames, ConvertedScaledAndStoppedOnAnotherSize) {
  LogCapture log("orvix_core::screen::generic");
  ScreenFrameSink sink;
  // Starts at 0 by 0, so the dimensions checked below can only come from the pushed frame.
  sink.video_source = std::make_shared<livekit::VideoSource>(livekit::VideoDimensions{0, 0}, true);
  sink.max_width = 1920;
  // The size is that of the captured screen before scaling; a frame of another size ends the
  // share.
  sink.expected = std::make_pair(3840, 2160);
  // Four bytes per pixel, and the rows are packed: the stride passed below is 3840 * 4 = 15360
  // bytes.
  std::vector<std::uint8_t> pixels(3840u * 2160 * 4, 0x80);
  EXPECT_TRUE(push_screen_frame(sink, {pixels.data(), 3840, 2160, 3840 * 4}));
  EXPECT_EQ(sink.video_source->captured_frames(), 1u);
  EXPECT_EQ(sink.video_source->dimensions(), (livekit::VideoDimensions{1920, 1080}));  // scaled
  EXPECT_EQ(log.count("first screen frame captured width=3840 height=2160"), 1u);

  // The smaller frame reads the start of the same buffer with its own stride of 7680 bytes. False
  // tells the caller to stop, and the count below stays at 1 because the frame was not forwarded.
  EXPECT_FALSE(push_screen_frame(sink, {pixels.data(), 1920, 1080, 1920 * 4}));
  EXPECT_EQ(log.count("screen share: a frame that isn't the main display; stopping"), 1u);
  EXPECT_EQ(sink.video_source->captured_frames(), 1u);
}

// Runs shares through a real engine in the fake room "r1" as "alice". Tests that need a call use
// join() first; the others start without one.
class ScreenShare : public call::test::EngineTest {
 public:
  void SetUp() override {
    // Skipping returns before start(), which leaves engine_ empty; TearDown checks for that.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    start();
    // A reference of the fixture's own, so that TearDown can still count the capture threads after
    // stop().
    threads_ = engine_->context()->threads;
    engine_->init_state();
  }
  void TearDown() override {
    if (!engine_) return;
    stop();
    // A capture thread still running at the process's end would meet a torn-down X client.
    EXPECT_TRUE(eventually([&] { return threads_->running() == 0; }));
  }
  void join() {
    engine_->join_room(
        {.identity = "alice", .url = "wss://m.test", .token = "tok-a", .poke_key = "pk"});
    ASSERT_TRUE(events_->wait_for<call::event::Connected>());
  }
  // What the share's tasks use of the engine, as its commands give it.
  ScreenCall screen_call() const { return call::engine_screen(engine_->context()); }
  // Takes the next request number under the state lock, as a start or a stop of a share does. A
  // start whose number is no longer the newest one is dropped, so each spawned task needs a fresh
  // number.
  std::uint64_t next_request() {
    auto lock = engine_->state_handle()->lock();
    return ++engine_->state_handle()->state().screen_requests;
  }
  // Screen-share tracks only: the call publishes its microphone beside them.
  std::size_t published_tracks() const {
    auto alice = bus_->participant("r1", "alice");
    // Nobody in the room counts as no tracks, so callers need not tell the two apart.
    if (!alice) return 0;
    return static_cast<std::size_t>(
        std::count_if(alice->tracks.begin(), alice->tracks.end(),
                      [](const auto& t) { return t.source == livekit::TrackSource::ScreenShare; }));
  }

  std::shared_ptr<runtime::ThreadGroup> threads_;
};

TEST_F(ScreenShare, StartsPublishesAndStops) {
  join();
  const auto context = engine_->context();
  (void)context->tasks.spawn(start_screen_share(screen_call(), next_request(), {.frame_rate = 10}));
  auto on = events_->wait_for<ScreenShareChanged>([](auto& e) { return e.on; });
  ASSERT_TRUE(on) << "no share";
  EXPECT_EQ(on->frame_rate, 10u);
  EXPECT_EQ(on->motion, false);
  // Checked without waiting: by the time the share is reported as on, its track has to be
  // published.
  EXPECT_EQ(published_tracks(), 1u);

  (void)context->tasks.spawn(screen_share_off_task(screen_call(), next_request(), std::nullopt));
  EXPECT_TRUE(events_->wait_for<ScreenShareChanged>([](auto& e) { return !e.on; }));
  // Waits, because the track may leave the room a little after the event.
  EXPECT_TRUE(eventually([&] { return published_tracks() == 0; }));
}

// The desktop's preview of its own share gets the frames the room gets.
TEST_F(ScreenShare, ThePreviewOfTheOwnShareGetsItsFrames) {
  join();
  struct Seen {
    std::mutex mutex;
    int frames = 0;
    int width = 0;
  };
  // Shared with the sink, since frames arrive on another thread and may still come while the test
  // is ending.
  auto seen = std::make_shared<Seen>();
  auto preview = std::make_shared<const video::VideoSink>([seen](const livekit::VideoFrame& f) {
    std::lock_guard lock(seen->mutex);
    ++seen->frames;
    seen->width = f.width;
  });
  engine_->share_screen(0, 0, 10, false, preview);
  ASSERT_TRUE(events_->wait_for<ScreenShareChanged>([](auto& e) { return e.on; }));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(seen->mutex);
    // Two frames, as a single one would not show that the preview keeps being fed.
    return seen->frames >= 2;
  }));
  {
    std::lock_guard lock(seen->mutex);
    EXPECT_GT(seen->width, 0);
  }
  engine_->stop_screen_share();
  EXPECT_TRUE(events_->wait_for<ScreenShareChanged>([](auto& e) { return !e.on; }));
}

TEST_F(ScreenShare, AMotionSharePublishedToKeepItsFrameRateADetailShareItsResolution) {
  join();
  const auto context = engine_->context();
  // The options of every screen-share publish so far (the call publishes its microphone too).
  const auto shares = [&] {
    // Built anew on each call from the bus's list of publishes, in which earlier shares stay, so
    // the number only grows.
    std::vector<livekit::TrackPublishOptions> found;
    for (const auto& [sid, options] : bus_->publishes()) {
      if (options.source == livekit::TrackSource::ScreenShare) found.push_back(options);
    }
    return found;
  };
  // The second round starts while the first share has not been stopped, so a new share is
  // recognised by the growing count and not by an event.
  for (const bool motion : {true, false}) {
    SCOPED_TRACE(motion ? "motion" : "detail");
    // Taken before the start; once the count exceeds it, back() is the publish of this round and
    // not the previous one.
    const std::size_t before = shares().size();
    (void)context->tasks.spawn(
        start_screen_share(screen_call(), next_request(), {.frame_rate = 30, .motion = motion}));
    ASSERT_TRUE(eventually([&] { return shares().size() > before; }));
    const auto options = shares().back();
    EXPECT_EQ(options.degradation_preference,
              motion ? livekit::DegradationPreference::MaintainFramerate
                     : livekit::DegradationPreference::MaintainResolution);
    ASSERT_TRUE(options.video_encoding);
    // The same figures as the settings give for 30 frames a second: 4 Mbit/s with motion, 3
    // without.
    EXPECT_EQ(options.video_encoding->max_bitrate_bps, motion ? 4'000'000 : 3'000'000);
    EXPECT_EQ(options.video_encoding->max_framerate, 30);
  }
}

TEST_F(ScreenShare, EndsByItselfWhenTheDisplayChangesSizeOrCannotBeFound) {
  join();
  const auto context = engine_->context();
  // A main display that is not the size the capturer delivers: the first frame ends the share.
  ShareRequest resized{.frame_rate = 30};
  // The source id is a real one, so the capture does start; only the size of 17 by 17 is made up,
  // and no real frame matches it.
  resized.find_main = [](brenthal::DesktopCapturer& capturer) -> std::optional<MainDisplay> {
    auto sources = capturer.get_source_list();
    if (sources.empty()) return std::nullopt;
    return MainDisplay{sources[0].id, sources[0].title, 17, 17};
  };
  (void)context->tasks.spawn(start_screen_share(screen_call(), next_request(), resized));
  EXPECT_TRUE(events_->wait_for<ScreenShareChanged>([](auto& e) { return !e.on; }));
  EXPECT_TRUE(eventually([&] { return published_tracks() == 0; }));

  ShareRequest nowhere{.frame_rate = 30};
  // An empty result stands for a main display that cannot be found, so the share ends before it
  // captures anything.
  nowhere.find_main = [](brenthal::DesktopCapturer&) { return std::optional<MainDisplay>(); };
  (void)context->tasks.spawn(start_screen_share(screen_call(), next_request(), nowhere));
  // "screen capture unavailable" instead when the shared test display refuses one more client.
  auto problem = events_->wait_for<MediaProblem>(
      [](auto& e) { return e.message.find("screen share: ") == std::string::npos; }, 10s);
  // The wait above passes over problems whose text contains "screen share: "; neither of the two
  // messages accepted below does.
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->message == "can't find the main display to share" ||
              problem->message == "screen capture unavailable")
      << problem->message;
}

TEST_F(ScreenShare, NotInACallAndOvertakenStarts) {
  const auto context = engine_->context();
  (void)context->tasks.spawn(start_screen_share(screen_call(), next_request(), {}));
  // The task was spawned before join(), so there is no connection to publish on.
  EXPECT_TRUE(events_->wait_for<MediaProblem>(
      [](auto& e) { return e.message == "screen share: not in a call"; }));
  join();
  const auto first = next_request();
  next_request();  // a stop or a newer start took a number meanwhile
  // Set up before the task is spawned, so that its message cannot be missed.
  LogCapture log("orvix_core::screen");
  (void)context->tasks.spawn(start_screen_share(screen_call(), first, {}));
  EXPECT_TRUE(log.wait_for("a screen share overtaken by Stop, or for a connection that's gone"));
  // An overtaken start reports neither on nor off, so it cannot disturb what the newer request
  // reports.
  EXPECT_EQ(events_->count<ScreenShareChanged>(), 0u);
}

}  // namespace
}  // namespace orvix_core::screen
