// A call recorded on the development server: alice's computer records her own microphone (a
// 440 Hz tone through the capture hook) and bob's (a 1000 Hz tone he publishes). The recording
// plays for as long as it ran, each voice file holds its own person's tone, bob sees alice's
// recording start and stop, "Audio and screen" puts the X server's main display with the voices
// in one video, and a recording that a leave or quitting ends leaves a playable file under its
// real name and nothing half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "core/call/audio_tap.h"
#include "core/call/engine.h"
#include "core/runtime/testing/block_on.h"
#include "core/screen/main_display.h"
#include "core/screen/screen_settings.h"
#include "core/testing/call_test_support.h"
#include "core/tests/fed_voices.h"
#include "core/tests/ffmpeg_tools.h"
#include "core/tests/room_member.h"
#include "platform/livekit/audio_source.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kFrame = 480;  // 10 ms at 48 kHz

// A tone played in real time, 10 ms at a time, into `push` (48 kHz mono, full scale 1.0).
class Tone {
 public:
  // The thread starts inside the initializer and calls `push` from that thread until the tone is
  // destroyed, so `push` has to work off the test's own thread.
  Tone(double hz, std::function<void(std::span<const float>)> push)
      : thread_([this, hz, push = std::move(push)] {
          auto next = std::chrono::steady_clock::now();
          std::vector<float> frame(kFrame);
          for (std::uint64_t n = 0; !stop_; ++n) {
            for (std::size_t i = 0; i < kFrame; ++i) {
              // The phase comes from the sample's number since the start, not from its place in
              // the frame: frame 1 begins at sample 480. This keeps the wave unbroken across
              // frames, where a jump would spread into other frequencies and blur the level
              // checks.
              frame[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * hz *
                                               double(n * kFrame + i) / 48000.0));
            }
            push(frame);
            // The next deadline is counted from the last one and not from the current time, so
            // small delays do not add up and a late frame is followed at once by the next.
            next += 10ms;
            std::this_thread::sleep_until(next);
          }
        }) {}
  // Waits for the thread to finish its current frame, about 10 ms at most unless `push` is slow.
  // After this `push` is not called again.
  ~Tone() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before `thread_` because members are initialized in that order and the thread reads
  // the flag as soon as it runs.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Holds what the tests share: one connector for both members, the two running tones and the folder
// that recordings go to.
class CallRecordDevserver : public test::FedVoicesSuite {
 protected:
  void SetUp() override {
    FedVoicesSuite::SetUp();
    // A skip inside the base `SetUp` only returns from that function, so it has to be checked for
    // here before going on.
    if (IsSkipped()) return;
    if (!orvix_core::test::ffmpeg_tools_present()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    // The process id keeps test runs at the same time out of each other's folders. The folder is
    // then removed in case an earlier process with the same id left files behind.
    folder_ = fs::path(::testing::TempDir()) / ("orvix-recorded-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
  }

  test::RoomMember join(const std::string& room, const std::string& identity) {
    return test::RoomMember(*server_, room, identity, {.connector = connector_});
  }

  // Alice and bob in one room: alice's microphone fed into her tap, bob's tone published and
  // heard by alice.
  void start_call(test::RoomMember& alice, test::RoomMember& bob) {
    // The order matters: Bob publishes and starts his tone, Alice is seen to hear of him as
    // unmuted, and only then does her own tone begin. When this returns, both voices are there to
    // be recorded. An ASSERT in here ends only this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    auto bob_feed = test::publish_fed_microphone(bob);
    ASSERT_TRUE(bob_feed);
    bob_tone_ = std::make_unique<Tone>(1000, std::move(bob_feed));
    ASSERT_TRUE(alice.events->wait_for<event::MemberMuted>(
        [](const auto& e) { return e.identity == "bob" && !e.muted; }, 15000ms));
    alice_tone_ = std::make_unique<Tone>(440, test::tap_feed(alice.tap()));
  }

  // The recording's file once it has started.
  std::optional<fs::path> record(test::RoomMember& alice, bool each_voice, bool screen = false) {
    alice.engine->start_recording({.folder = folder_,
                                   .title = "Weekly",
                                   .each_voice = each_voice,
                                   .screen = screen,
                                   .frame_rate = 10});
    // The engine answers through events, so a recording that fails to start shows up as a timeout
    // and gives nullopt. The path in the event is the final name, and the tests later look for the
    // finished file there.
    auto started = alice.events->wait_for<event::RecordingStarted>(10000ms);
    if (!started) return std::nullopt;
    return fs::path(started->path);
  }

  // Every file under the recordings folder whose name ends in ".tmp".
  std::vector<fs::path> half_written() const {
    std::vector<fs::path> found;
    std::error_code error;
    // With the `error_code` forms a missing folder or a failed step ends the search and does not
    // throw. An empty result can thus also mean that there is no folder, so the tests check
    // separately that the recording exists.
    for (auto it = fs::recursive_directory_iterator(folder_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().extension() == ".tmp") found.push_back(it->path());
    }
    return found;
  }

  std::shared_ptr<livekit::RoomConnector> connector_ = std::make_shared<livekit::RoomClient>();
  std::unique_ptr<Tone> bob_tone_;
  std::unique_ptr<Tone> alice_tone_;
  fs::path folder_;
};

TEST_F(CallRecordDevserver, BothVoicesAreRecordedForTheCallsLengthAndEachInItsOwnFile) {
  test::RoomMember alice = join("recorded", "alice");
  test::RoomMember bob = join("recorded", "bob");
  ASSERT_NO_FATAL_FAILURE(start_call(alice, bob));

  auto path = record(alice, /*each_voice=*/true);
  ASSERT_TRUE(path) << "the recording did not start";
  // The expected length is measured, not taken as 4 s: waiting for Bob's event below also takes
  // time while the recording runs.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(path->parent_path(), folder_);
  EXPECT_TRUE(path->filename().string().starts_with("Weekly "));
  ASSERT_TRUE(bob.events->wait_for<event::MemberRecording>(
      [](const auto& e) { return e.identity == "alice" && e.on && !e.screen; }, 10000ms))
      << "bob never saw alice's recording";
  std::this_thread::sleep_for(4s);
  alice.engine->end_recording();
  // Taken before waiting for `RecordingSaved`, so the time spent finishing the file does not count
  // towards the expected length.
  const auto stopped = std::chrono::steady_clock::now();
  auto saved = alice.events->wait_for<event::RecordingSaved>(10000ms);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(bob.events->wait_for<event::MemberRecording>(
      [](const auto& e) { return e.identity == "alice" && !e.on; }, 10000ms))
      << "bob never saw alice's recording stop";

  const double length = std::chrono::duration<double>(stopped - started).count();
  EXPECT_EQ(saved->recording.path, path->string());
  // Compares the reported size with the file on disk, which also shows that the size was taken
  // after the last write.
  EXPECT_EQ(saved->recording.bytes, fs::file_size(*path));
  EXPECT_NEAR(double(saved->recording.seconds), length, 1.0);
  EXPECT_TRUE(half_written().empty());
  auto seconds = orvix_core::test::probed_seconds(*path);
  ASSERT_TRUE(seconds) << "ffprobe refused the recording";
  EXPECT_NEAR(*seconds, length, 0.5);

  // The mix holds both tones; each voice file holds its own person's only.
  auto mixed = orvix_core::test::decoded_samples(*path);
  ASSERT_TRUE(mixed) << "the recording does not decode to its end";
  // The window below ends at sample 48000 + 96000 = 144000, which is 48000 × 3, so anything
  // shorter has to stop the test here.
  ASSERT_GT(mixed->size(), 48000u * 3);
  // Seconds 1 to 3 of the recording, away from the start and the end where a voice may be missing
  // or cut off.
  const auto middle = std::span(*mixed).subspan(48000, 48000 * 2);
  // The tones are fed at amplitude 0.3, and lossy coding and mixing change the level, so the
  // checks use wide margins: above 0.05 counts as present and, in the voice files, below 0.01 as
  // absent.
  EXPECT_GT(orvix_core::test::tone_level(middle, 440), 0.05);
  EXPECT_GT(orvix_core::test::tone_level(middle, 1000), 0.05);

  // The voice files lie in a folder next to the recording, named after it without its extension
  // and followed by " voices".
  const fs::path voices = folder_ / (path->stem().string() + " voices");
  std::map<std::string, std::pair<double, double>> levels;  // file → (440 Hz, 1000 Hz)
  for (const auto& entry : fs::directory_iterator(voices)) {
    auto samples = orvix_core::test::decoded_samples(entry.path());
    ASSERT_TRUE(samples) << entry.path() << " does not decode";
    // Each voice file has to be as long as the mix, so that they line up when played together. A
    // file whose length cannot be read counts as 0 s and fails.
    EXPECT_NEAR(orvix_core::test::probed_seconds(entry.path()).value_or(0), *seconds, 0.1);
    const auto part = std::span(*samples).subspan(48000, 48000 * 2);
    levels[entry.path().filename().string()] = {orvix_core::test::tone_level(part, 440),
                                                orvix_core::test::tone_level(part, 1000)};
  }
  ASSERT_EQ(levels.size(), 2u) << "one file per voice";
  ASSERT_TRUE(levels.contains("bob.m4a"));
  EXPECT_GT(levels["bob.m4a"].second, 0.05);
  EXPECT_LT(levels["bob.m4a"].first, 0.01);
  // Only Bob's file name is known to the test. With his entry gone, the one that remains must be
  // Alice's, whatever it is called.
  levels.erase("bob.m4a");
  EXPECT_GT(levels.begin()->second.first, 0.05) << levels.begin()->first;
  EXPECT_LT(levels.begin()->second.second, 0.01) << levels.begin()->first;
}

TEST_F(CallRecordDevserver, AudioAndScreenPutsTheMainDisplayWithTheVoicesInOneVideo) {
  const auto monitor = screen::primary_monitor();
  // Checked before anyone joins, so a machine without a display skips the test without starting a
  // call.
  if (!monitor) GTEST_SKIP() << "no X display";
  test::RoomMember alice = join("recorded-screen", "alice");
  test::RoomMember bob = join("recorded-screen", "bob");
  ASSERT_NO_FATAL_FAILURE(start_call(alice, bob));

  auto path = record(alice, /*each_voice=*/false, /*screen=*/true);
  ASSERT_TRUE(path) << "the recording did not start";
  // As in the voice test, the clock starts at the event and stops right after `end_recording`, so
  // the length is compared with what really ran.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(path->extension(), ".mp4");
  ASSERT_TRUE(bob.events->wait_for<event::MemberRecording>(
      [](const auto& e) { return e.identity == "alice" && e.on && e.screen; }, 10000ms))
      << "bob never saw alice record her screen";
  std::this_thread::sleep_for(4s);
  alice.engine->end_recording();
  const auto stopped = std::chrono::steady_clock::now();
  auto saved = alice.events->wait_for<event::RecordingSaved>(10000ms);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->recording.path, path->string());
  EXPECT_EQ(saved->recording.bytes, fs::file_size(*path));
  EXPECT_TRUE(half_written().empty());

  // The main display at the share's size limit and the rate asked for, with the voices.
  auto streams = orvix_core::test::probed_streams(*path);
  ASSERT_TRUE(streams) << "ffprobe refused the recording";
  // The expected size comes from the same functions and the same width limit as a screen share, so
  // the test follows the machine's display and needs no fixed numbers.
  const auto [width, height] = screen::screen_frame_size(
      monitor->width, monitor->height, screen::screen_settings(10, false).max_width);
  std::vector<std::string> found;
  for (const auto& stream : *streams) {
    found.push_back(stream.type + " " + stream.codec);
    if (stream.type != "video") continue;
    // Clearing the lowest bit rounds an odd size down to an even one, 853 to 852, since H.264
    // video with halved colour planes needs even dimensions.
    EXPECT_EQ(stream.width, width & ~1);
    EXPECT_EQ(stream.height, height & ~1);
    // ffprobe gives rates as fractions, so the 10 frames a second asked for in `record` read as
    // "10/1".
    EXPECT_EQ(stream.frame_rate, "10/1");
  }
  // Sorted because the order of streams in the file does not matter. Comparing the whole list also
  // fails on a missing or an extra stream.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"audio aac", "video h264"}));
  const double length = std::chrono::duration<double>(stopped - started).count();
  EXPECT_NEAR(orvix_core::test::probed_seconds(*path).value_or(0), length, 0.5);
  // Type, size and length can be read from the file's description alone; decoding to the end
  // checks the recorded data as well.
  EXPECT_TRUE(orvix_core::test::decodes_whole(*path)) << "the recording is torn";
  auto mixed = orvix_core::test::decoded_samples(*path);
  ASSERT_TRUE(mixed);
  ASSERT_GT(mixed->size(), 48000u * 3);
  const auto middle = std::span(*mixed).subspan(48000, 48000 * 2);
  EXPECT_GT(orvix_core::test::tone_level(middle, 440), 0.05);
  EXPECT_GT(orvix_core::test::tone_level(middle, 1000), 0.05);
}

TEST_F(CallRecordDevserver, ALeaveOrQuittingEndsTheRecordingWithAPlayableFile) {
  // Nobody calls `end_recording` in these cases: the leave or the quit alone has to finish the
  // file.
  const struct {
    const char* name;
    bool quit;
    bool screen;
  } cases[] = {{"leaving", false, false}, {"quitting", true, false},
               {"quitting with the screen", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool quit = c.quit;
    // Leaves out only this case, because the other two record no screen and need no display.
    if (c.screen && !std::getenv("DISPLAY")) continue;
    // Each case gets its own room, such as "recorded-leave" or "recorded-quit-screen", so members
    // of an earlier case cannot turn up in a later one.
    const std::string room = std::string("recorded-") + (quit ? "quit" : "leave") +
                             (c.screen ? "-screen" : "");
    test::RoomMember alice = join(room, "alice");
    test::RoomMember bob = join(room, "bob");
    ASSERT_NO_FATAL_FAILURE(start_call(alice, bob));
    auto path = record(alice, /*each_voice=*/true, c.screen);
    ASSERT_TRUE(path) << "the recording did not start";
    std::this_thread::sleep_for(2s);
    if (quit) {
      // No wait follows: when `quit` returns, the file must already have its real name, since
      // nothing of Alice's is left running to finish it.
      alice.quit();
    } else {
      // After a leave the engine lives on and may still be finishing the file, so the test first
      // waits for Bob to see her go and then gives the file up to 5 s to appear.
      alice.engine->leave_call();
      ASSERT_TRUE(bob.events->wait_for<event::MemberLeft>(
          [](const auto& e) { return e.identity == "alice"; }, 15000ms));
      ASSERT_TRUE(eventually([&] { return fs::exists(*path); }, 5000ms));
    }
    EXPECT_TRUE(half_written().empty());
    ASSERT_TRUE(fs::exists(*path));
    auto seconds = orvix_core::test::probed_seconds(*path);
    ASSERT_TRUE(seconds) << "ffprobe refused the recording";
    // The length is held against the 2 s sleep with a wide margin, because the moment at which the
    // leave or quit ends the recording is not measured.
    EXPECT_NEAR(*seconds, 2.0, 0.6);
    EXPECT_TRUE(orvix_core::test::decodes_whole(*path)) << "the recording is torn";
    // Both tones stop while the members they feed still exist, since `alice` and `bob` are
    // destroyed at the end of this round. The next round's `start_call` then starts new ones.
    alice_tone_.reset();
    bob_tone_.reset();
  }
}

}  // namespace
}  // namespace orvix_core::call
