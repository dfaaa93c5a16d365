// Recordings with the screen, judged by FFmpeg's own tools: the voices and the pictures of a
// screen (a test's own, changing colour over time) in one file at the share's frame rate and
// size limit, lasting as long as the recording, each picture at the time of the voices heard
// with it even when the voices start late; a disk that fills up, a screen that goes away or
// one that cannot be captured leave a playable file or none, never a torn one; and pictures
// the encoder cannot keep up with are dropped, not kept, those after them keeping their times.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <thread>

#include "core/record/audio_decoder.h"
#include "core/record/frame_queue.h"
#include "core/record/recording_output.h"
#include "core/record/screen_recorder.h"
#include "core/tests/ffmpeg_tools.h"
#include "core/tests/recording_files_fixture.h"

namespace orvix_core::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A screen of its own: red for its first 1.5 s, then blue (with `blue`, red until that turns
// true); with `busy`, a corner of noise that changes with every picture (so that the video
// takes room); with `lasts`, lost then.
class TestScreen final : public ScreenSource {
 public:
  struct Options {
    int width = 1280;
    int height = 720;
    bool busy = false;
    std::optional<Clock::duration> lasts;
    std::shared_ptr<const std::atomic<bool>> blue;
  };
  explicit TestScreen(Options options)
      : options_(options),
        pixels_(std::size_t(options.width) * options.height * 4),
        start_(Clock::now()) {}

  std::pair<int, int> size() const override { return {options_.width, options_.height}; }

  std::expected<void, std::string> capture(
      const std::function<void(const ScreenPicture&)>& take) override {
    const auto elapsed = Clock::now() - start_;
    if (options_.lasts && elapsed > *options_.lasts) {
      return std::unexpected(std::string("the screen can no longer be captured"));
    }
    const bool red = options_.blue ? !options_.blue->load() : elapsed < 1500ms;
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
      pixels_[i] = red ? 0 : 255;      // B
      pixels_[i + 1] = 0;              // G
      pixels_[i + 2] = red ? 255 : 0;  // R
      pixels_[i + 3] = 255;
    }
    if (options_.busy) {
      for (int y = 0; y < options_.height / 3; ++y) {
        for (int x = 0; x < options_.width / 3; ++x) {
          const std::uint8_t grey = std::uint8_t(noise_());
          for (int c = 0; c < 3; ++c) pixels_[(std::size_t(y) * options_.width + x) * 4 + c] = grey;
        }
      }
    }
    take({pixels_.data(), options_.width, options_.height, options_.width * 4});
    return {};
  }

 private:
  const Options options_;
  std::vector<std::uint8_t> pixels_;
  const Clock::time_point start_;
  std::minstd_rand noise_{7};
};

ScreenPlan test_screen(std::uint32_t frame_rate, std::uint32_t max_width,
                       TestScreen::Options options) {
  return {.frame_rate = frame_rate,
          .max_width = max_width,
          .source = [options]() -> std::expected<std::unique_ptr<ScreenSource>, std::string> {
            return std::make_unique<TestScreen>(options);
          }};
}

class ScreenRecordingFiles : public test::RecordingFilesTest {
 protected:
  ScreenRecordingFiles() : RecordingFilesTest("orvix-record-screen-") {}

  // Begins `output` and writes up to `seconds` of a 440 Hz voice in real time, as the
  // recorder's thread does, while the screen is captured; stops at the first failure.
  // `before` hears the time of each 10 ms before it is written.
  static std::expected<void, std::string> feed(
      RecordingOutput& output, double seconds,
      const std::function<void(double)>& before = [](double) {}) {
    const std::size_t step = kRecordingRate / 100;
    auto next = Clock::now();
    if (auto begun = output.begin(next); !begun) return begun;
    for (std::size_t at = 0; at < std::size_t(seconds * kRecordingRate); at += step) {
      before(double(at) / kRecordingRate);
      output.mix().add("", tone(440, step, at), std::int64_t(at + step));
      if (auto written = output.advance(step); !written) return written;
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
    return {};
  }

  // The file is whole: ffprobe reads an H.264 picture of `width` x `height` and AAC sound,
  // and ffmpeg decodes both to the end.
  static void expect_playable(const fs::path& path, int width, int height) {
    ASSERT_TRUE(fs::exists(path));
    auto streams = test::probed_streams(path);
    ASSERT_TRUE(streams) << "ffprobe refused the file";
    ASSERT_EQ(streams->size(), 2u);
    const auto video = std::find_if(streams->begin(), streams->end(),
                                    [](const auto& s) { return s.type == "video"; });
    const auto audio = std::find_if(streams->begin(), streams->end(),
                                    [](const auto& s) { return s.type == "audio"; });
    ASSERT_NE(video, streams->end());
    ASSERT_NE(audio, streams->end());
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, width);
    EXPECT_EQ(video->height, height);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_TRUE(test::decodes_whole(path)) << "the file is torn";
  }
};

TEST_F(ScreenRecordingFiles, TheVoicesAndTheScreenPlayInOneFileAtTheSharesRateAndSize) {
  const fs::path path = folder_ / "Standup 2026-12-19 09.00.mp4";
  // A 1280 x 720 screen under a 640 limit at 10 frames a second.
  auto output = RecordingOutput::open({.path = path, .screen = test_screen(10, 640, {})});
  ASSERT_TRUE(output) << output.error();
  EXPECT_TRUE(fs::exists(writing_name(path)));
  EXPECT_FALSE(fs::exists(path)) << "no file has its real name while it is written";
  ASSERT_TRUE(feed(**output, 3.0));
  auto saved = (*output)->finish({});
  ASSERT_NO_FATAL_FAILURE(expect_saved_whole(saved, path, 3));

  ASSERT_NO_FATAL_FAILURE(expect_playable(path, 640, 360));
  auto streams = test::probed_streams(path);
  for (const auto& stream : *streams) {
    if (stream.type == "video") EXPECT_EQ(stream.frame_rate, "10/1");
  }
  auto seconds = test::probed_seconds(path);
  ASSERT_TRUE(seconds);
  EXPECT_NEAR(*seconds, 3.0, 0.5);
  auto samples = test::decoded_samples(path);
  ASSERT_TRUE(samples);
  EXPECT_GT(test::tone_level(std::span(*samples).subspan(kRecordingRate, kRecordingRate), 440),
            0.1);
  // The player plays its sound.
  auto decoder = open_audio_decoder(path);
  ASSERT_TRUE(decoder) << decoder.error();
  EXPECT_NEAR(double((*decoder)->length_ms()), 3000.0, 500.0);
  ASSERT_TRUE((*decoder)->seek_ms(1000));
  auto heard = (*decoder)->read(kPlaybackRate / 4);
  ASSERT_TRUE(heard) << heard.error();
  std::vector<float> left;
  for (std::size_t i = 0; i < heard->size(); i += kPlaybackChannels) {
    left.push_back(float((*heard)[i]) / 32768.0f);
  }
  EXPECT_GT(test::tone_level(left, 440), 0.05);
  // The pictures are the screen's, in its colours and at their time.
  const struct {
    double at;
    bool red;
  } pictures[] = {{0.5, true}, {2.5, false}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.at);
    auto colour = test::picture_colour(path, p.at);
    ASSERT_TRUE(colour) << "no picture there";
    const int r = (*colour)[0], g = (*colour)[1], b = (*colour)[2];
    EXPECT_LT(g, 60);
    EXPECT_EQ(r > 180 && b < 60, p.red) << r << "," << g << "," << b;
    EXPECT_EQ(b > 180 && r < 60, !p.red) << r << "," << g << "," << b;
  }
}

TEST_F(ScreenRecordingFiles, APictureKeepsTheTimeOfItsVoicesWhenTheVoicesStartLate) {
  // The voices start a second after the screen's encoder was made (as on a busy computer,
  // where the recorder's thread starts late); the screen turns blue at 1.5 s of the voices.
  const fs::path path = folder_ / "late.mp4";
  auto blue = std::make_shared<std::atomic<bool>>(false);
  auto output = RecordingOutput::open(
      {.path = path, .screen = test_screen(10, 2560, {.width = 320, .height = 240, .blue = blue})});
  ASSERT_TRUE(output) << output.error();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(feed(**output, 3.0, [&](double at) { *blue = at >= 1.5; }));
  ASSERT_NO_FATAL_FAILURE(expect_saved_whole((*output)->finish({}), path, 3));
  ASSERT_NO_FATAL_FAILURE(expect_playable(path, 320, 240));
  EXPECT_NEAR(test::probed_seconds(path).value_or(0), 3.0, 0.25)
      << "the file lasts as long as its voices";
  const struct {
    double at;
    bool red;
  } pictures[] = {{0.1, true}, {1.2, true}, {1.8, false}, {2.8, false}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.at);
    auto colour = test::picture_colour(path, p.at);
    ASSERT_TRUE(colour) << "no picture there";
    const int r = (*colour)[0], b = (*colour)[2];
    EXPECT_EQ(r > 180 && b < 60, p.red) << r << "," << b;
    EXPECT_EQ(b > 180 && r < 60, !p.red) << r << "," << b;
  }
}

TEST_F(ScreenRecordingFiles, AFullDiskEndsTheRecordingAndKeepsWhatWasWholeAndPlayable) {
  const fs::path path = folder_ / "full.mp4";
  auto output = RecordingOutput::open(
      {.path = path, .screen = test_screen(10, 2560, {.width = 640, .height = 360, .busy = true})});
  ASSERT_TRUE(output) << output.error();
  ASSERT_NO_FATAL_FAILURE(record_until_the_disk_is_full(
      **output, [&] { return feed(**output, 10.0); }, path, 400 * 1024));
  ASSERT_NO_FATAL_FAILURE(expect_playable(path, 640, 360));
  auto seconds = test::probed_seconds(path);
  ASSERT_TRUE(seconds);
  EXPECT_GT(*seconds, 0.9);
}

TEST_F(ScreenRecordingFiles, AScreenLostOrNeverThereEndsTheRecordingWithAPlayableFileOrNone) {
  // Lost after a second and a half: the recording ends with it and keeps what it has.
  const fs::path lost = folder_ / "lost.mp4";
  auto output = RecordingOutput::open(
      {.path = lost, .screen = test_screen(10, 2560, {.width = 320, .height = 240, .lasts = 1500ms})});
  ASSERT_TRUE(output) << output.error();
  auto fed = feed(**output, 5.0);
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error(), "the screen can no longer be captured");
  auto saved = (*output)->finish(fed.error());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "the screen can no longer be captured");
  EXPECT_FALSE(fs::exists(writing_name(lost)));
  ASSERT_NO_FATAL_FAILURE(expect_playable(lost, 320, 240));
  EXPECT_NEAR(test::probed_seconds(lost).value_or(0), 1.5, 0.5);

  // No screen to capture: the recording does not start and leaves nothing.
  const fs::path none = folder_ / "none.mp4";
  ScreenPlan absent{.source = []() -> std::expected<std::unique_ptr<ScreenSource>, std::string> {
    return std::unexpected(std::string("the screen cannot be captured"));
  }};
  auto refused = RecordingOutput::open({.path = none, .screen = absent});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the screen cannot be captured");
  EXPECT_FALSE(fs::exists(none));
  EXPECT_FALSE(fs::exists(writing_name(none)));
}

TEST(ScreenFrameQueue, AFullQueueDropsNewPicturesAndAClosedOneGivesWhatIsLeft) {
  FrameQueue queue(2);
  EXPECT_TRUE(queue.push({{}, 1}));
  EXPECT_TRUE(queue.push({{}, 2}));
  EXPECT_FALSE(queue.push({{}, 3})) << "a third picture would grow the queue";
  EXPECT_EQ(queue.dropped(), 1u);
  EXPECT_EQ(queue.pop()->at_us, 1);
  EXPECT_TRUE(queue.push({{}, 4}));
  // A waiting reader is woken by the close and gets the rest, then the end.
  std::vector<std::int64_t> read;
  std::thread reader([&] {
    while (auto frame = queue.pop()) read.push_back(frame->at_us);
  });
  queue.close();
  reader.join();
  EXPECT_EQ(read, (std::vector<std::int64_t>{2, 4}));
  EXPECT_FALSE(queue.push({{}, 5})) << "nothing enters a closed queue";
}

// A grey screen that notes when each of its pictures was taken and tells them apart by their
// grey: the n-th is 8 n (of 255), so that a picture's light says which it was.
class NotedScreen final : public ScreenSource {
 public:
  static constexpr std::size_t kMaxPictures = 32;

  explicit NotedScreen(std::shared_ptr<std::vector<Clock::time_point>> taken)
      : taken_(std::move(taken)), pixels_(std::size_t(kWidth) * kHeight * 4) {}
  std::pair<int, int> size() const override { return {kWidth, kHeight}; }
  std::expected<void, std::string> capture(
      const std::function<void(const ScreenPicture&)>& take) override {
    if (taken_->size() >= kMaxPictures) return {};
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t(8 * taken_->size()));
    taken_->push_back(Clock::now());
    take({pixels_.data(), kWidth, kHeight, kWidth * 4});
    return {};
  }
  // Which picture a light of the video (16 to 235 for black to white) shows.
  static std::size_t picture_of(std::uint8_t luma) {
    return std::size_t(std::lround((luma - 16) * 255.0 / 219.0 / 8.0));
  }

 private:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;
  std::shared_ptr<std::vector<Clock::time_point>> taken_;
  std::vector<std::uint8_t> pixels_;
};

// An encoder that takes `cost` for every picture, noting the time each was given and the
// light of its first pixel.
class SlowScreenFile final : public ScreenFile {
 public:
  explicit SlowScreenFile(Clock::duration cost) : cost_(cost) {}
  std::expected<void, std::string> write(std::span<const float>) override { return {}; }
  std::expected<void, std::string> finish() override { return {}; }
  std::uint64_t samples() const override { return 0; }
  std::uint64_t bytes() const override { return 0; }
  std::expected<void, std::string> write_picture(const brenthal::ConstI420Planes& picture,
                                                 std::int64_t at_us) override {
    std::this_thread::sleep_for(cost_);
    written.push_back({at_us, picture.y[0]});
    return {};
  }
  std::expected<void, std::string> end_video() override { return {}; }
  std::uint64_t pictures() const override { return written.size(); }

  std::vector<std::pair<std::int64_t, std::uint8_t>> written;  // (time, light)

 private:
  const Clock::duration cost_;
};

TEST(ScreenRecorderTimes, PicturesCountFromTheOriginAndKeepTheirTimesWhenTheEncoderFallsBehind) {
  // The encoder is made 300 ms after the screen, then takes 250 ms for each picture of ten a
  // second: the queue drops pictures, and those written keep the times they were taken at.
  auto taken = std::make_shared<std::vector<Clock::time_point>>();
  auto recorder = ScreenRecorder::start(
      {.frame_rate = 10,
       .source = [taken]() -> std::expected<std::unique_ptr<ScreenSource>, std::string> {
         return std::make_unique<NotedScreen>(taken);
       }});
  ASSERT_TRUE(recorder) << recorder.error();
  std::this_thread::sleep_for(300ms);
  SlowScreenFile file(250ms);
  const auto origin = Clock::now();
  ASSERT_TRUE((*recorder)->write_into(file, origin));
  std::this_thread::sleep_for(1500ms);
  const auto stopped = Clock::now();
  EXPECT_FALSE((*recorder)->stop());

  ASSERT_FALSE(taken->empty());
  EXPECT_GE(taken->front(), origin) << "no picture is taken before the origin";
  EXPECT_GT((*recorder)->dropped(), 0u);
  ASSERT_FALSE(file.written.empty());
  const auto us = [&](Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at - origin).count();
  };
  EXPECT_EQ(NotedScreen::picture_of(file.written.front().second), 0u) << "the first is written";
  EXPECT_LE(file.written.back().first, us(stopped));
  bool gap = false;
  for (std::size_t i = 0; i < file.written.size(); ++i) {
    SCOPED_TRACE(i);
    const auto [at, light] = file.written[i];
    const std::size_t n = NotedScreen::picture_of(light);
    ASSERT_LT(n, taken->size()) << int(light);
    // Its time is when it was taken, not its place among those written.
    EXPECT_GE(at, us((*taken)[n]));
    EXPECT_LT(at - us((*taken)[n]), 40'000);
    if (i > 0) gap = gap || n > NotedScreen::picture_of(file.written[i - 1].second) + 1;
  }
  EXPECT_TRUE(gap) << "pictures after those dropped are written";
}

}  // namespace
}  // namespace orvix_core::record
