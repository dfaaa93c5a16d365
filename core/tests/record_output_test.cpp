// The recorder's files, judged by FFmpeg's own tools: the mixed call and each voice decode to
// the end, last as long as what was written, and hold the right voices; a disk that fills up
// or a folder that cannot be made leaves a playable file or none, never a torn one, and never a
// file under its real name while it is written.
#include "core/record/recording_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "core/record/audio_decoder.h"
#include "core/record/recording_names.h"
#include "core/tests/ffmpeg_tools.h"
#include "core/tests/recording_files_fixture.h"

namespace orvix_core::record {
namespace {

namespace fs = std::filesystem;
using test::decoded_samples;
using test::probed_seconds;
using test::tone_level;

class RecordingOutputFiles : public test::RecordingFilesTest {
 protected:
  RecordingOutputFiles() : RecordingFilesTest("orvix-record-") {}

  // `seconds` of the call: alice's 440 Hz from the start, bob's 1000 Hz from `bob_from` on.
  static std::expected<void, std::string> feed(RecordingOutput& output, double seconds,
                                               double bob_from = 0.0) {
    const std::size_t step = kRecordingRate / 100;
    for (std::size_t at = 0; at < std::size_t(seconds * kRecordingRate); at += step) {
      output.mix().add("", tone(440, step, at), std::int64_t(at + step));
      if (at >= bob_from * kRecordingRate) {
        output.mix().add("bob", tone(1000, step, at), std::int64_t(at + step));
      }
      if (auto written = output.advance(step); !written) return written;
    }
    return {};
  }
};

TEST_F(RecordingOutputFiles, TheCallAndEachVoicePlayForTheirLengthWithTheirOwnVoices) {
  const fs::path path = folder_ / "Standup 2026-12-19 09.00.m4a";
  auto output = RecordingOutput::open(
      {.path = path, .each_voice = true, .voice_name = [](const std::string& voice) {
         return voice.empty() ? std::string("Alice") : std::string("Bob / B.");
       }});
  ASSERT_TRUE(output) << output.error();
  EXPECT_TRUE(fs::exists(writing_name(path)));
  EXPECT_FALSE(fs::exists(path)) << "no file has its real name while it is written";
  ASSERT_TRUE(feed(**output, 3.0, /*bob_from=*/1.0));
  const fs::path marker = folder_ / "Standup 2026-12-19 09.00 voices" / ".incomplete";
  EXPECT_TRUE(fs::exists(marker)) << "the voice files are not whole yet";
  auto saved = (*output)->finish({});
  ASSERT_NO_FATAL_FAILURE(expect_saved_whole(saved, path, 3));
  EXPECT_FALSE(fs::exists(marker));

  const fs::path voices = folder_ / "Standup 2026-12-19 09.00 voices";
  const struct {
    fs::path file;
    bool alice, bob;
  } files[] = {{path, true, true}, {voices / "Alice.m4a", true, false},
               {voices / "Bob   B..m4a", false, true}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file.filename().string());
    auto seconds = probed_seconds(f.file);
    ASSERT_TRUE(seconds) << "ffprobe refused the file";
    EXPECT_NEAR(*seconds, 3.0, 0.1);
    auto samples = decoded_samples(f.file);
    ASSERT_TRUE(samples) << "ffmpeg could not decode the file to its end";
    // The last second, where both speak: each file holds exactly its own voices.
    const auto last = std::span(*samples).last(kRecordingRate);
    EXPECT_EQ(tone_level(last, 440) > 0.1, f.alice) << tone_level(last, 440);
    EXPECT_EQ(tone_level(last, 1000) > 0.1, f.bob) << tone_level(last, 1000);
    // Bob came a second late: his file keeps the call's time, silent until then.
    const auto first = std::span(*samples).subspan(kRecordingRate / 10, kRecordingRate / 2);
    EXPECT_LT(tone_level(first, 1000), 0.02);
  }
}

TEST_F(RecordingOutputFiles, AFullDiskEndsTheRecordingAndKeepsWhatWasWholeAndPlayable) {
  const fs::path path = folder_ / "full.m4a";
  auto output = RecordingOutput::open({.path = path});
  ASSERT_TRUE(output) << output.error();
  // The disk fills up at 40 KB (about three seconds of the call).
  ASSERT_NO_FATAL_FAILURE(record_until_the_disk_is_full(
      **output, [&] { return feed(**output, 10.0); }, path, 40 * 1024));
  auto seconds = probed_seconds(path);
  ASSERT_TRUE(seconds) << "ffprobe refused the kept file";
  EXPECT_GT(*seconds, 1.0);
  EXPECT_LT(*seconds, 4.0);
  auto samples = decoded_samples(path);
  ASSERT_TRUE(samples) << "the kept file is torn";
  EXPECT_GT(tone_level(std::span(*samples).first(kRecordingRate), 440), 0.1);
}

TEST_F(RecordingOutputFiles, NothingIsLeftWhenNothingCouldBeWritten) {
  // A folder that cannot be made: its parent is a file.
  fs::create_directories(folder_);
  std::ofstream(folder_ / "a-file") << "x";
  auto refused = RecordingOutput::open({.path = folder_ / "a-file" / "sub" / "call.m4a"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the folder does not exist");

  // A recording stopped before a sample was written leaves no file, not an empty one.
  const fs::path path = folder_ / "empty.m4a";
  auto output = RecordingOutput::open({.path = path, .each_voice = true});
  ASSERT_TRUE(output) << output.error();
  auto saved = (*output)->finish({});
  EXPECT_FALSE(saved);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(writing_name(path)));
}

TEST_F(RecordingOutputFiles, ARecordingPlaysBackFromWhereverItIsMovedTo) {
  const fs::path path = folder_ / "played.m4a";
  auto output = RecordingOutput::open({.path = path});
  ASSERT_TRUE(output) << output.error();
  ASSERT_TRUE(feed(**output, 3.0, /*bob_from=*/1.5));
  ASSERT_TRUE((*output)->finish({}));

  auto decoder = open_audio_decoder(path);
  ASSERT_TRUE(decoder) << decoder.error();
  EXPECT_NEAR(double((*decoder)->length_ms()), 3000.0, 50.0);
  // Stereo frames: the left channel of each carries the call.
  const auto left = [](const std::vector<std::int16_t>& frames) {
    std::vector<float> out;
    for (std::size_t i = 0; i < frames.size(); i += kPlaybackChannels) {
      out.push_back(float(frames[i]) / 32768.0f);
    }
    return out;
  };
  const struct {
    std::int64_t at_ms;
    bool bob;
  } cases[] = {{2000, true}, {200, false}, {1700, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at_ms);
    ASSERT_TRUE((*decoder)->seek_ms(c.at_ms));
    EXPECT_EQ((*decoder)->position_ms(), c.at_ms);
    auto samples = (*decoder)->read(kPlaybackRate / 4);
    ASSERT_TRUE(samples) << samples.error();
    ASSERT_GE(samples->size(), std::size_t(kPlaybackRate / 4 * kPlaybackChannels));
    const auto heard = left(*samples);
    EXPECT_GT(tone_level(heard, 440), 0.05);
    EXPECT_EQ(tone_level(heard, 1000) > 0.05, c.bob) << tone_level(heard, 1000);
    EXPECT_NEAR(double((*decoder)->position_ms()), double(c.at_ms + 250), 60.0);
  }
  // Read to the end: the rest of the recording, then nothing.
  ASSERT_TRUE((*decoder)->seek_ms(2500));
  std::size_t frames = 0;
  for (;;) {
    auto samples = (*decoder)->read(4800);
    ASSERT_TRUE(samples);
    if (samples->empty()) break;
    frames += samples->size() / kPlaybackChannels;
  }
  EXPECT_NEAR(double(frames), 0.5 * kPlaybackRate, 0.05 * kPlaybackRate);

  EXPECT_FALSE(open_audio_decoder(folder_ / "missing.m4a"));
}

TEST(RecordingNames, ANewRecordingNeverTakesAnotherOnesName) {
  const fs::path folder = fs::path(::testing::TempDir()) / "orvix-record-names";
  fs::remove_all(folder);
  fs::create_directories(folder);
  setenv("TZ", "UTC", 1);
  const std::time_t when = 1'797'660'300;  // 2026-12-19 06:05 UTC
  EXPECT_EQ(new_recording_path(folder, "Standup", when), folder / "Standup 2026-12-19 06.05.m4a");
  std::ofstream(folder / "Standup 2026-12-19 06.05.m4a") << "x";
  std::ofstream(folder / "Standup 2026-12-19 06.05 (2).m4a.tmp") << "x";
  EXPECT_EQ(new_recording_path(folder, "Standup", when),
            folder / "Standup 2026-12-19 06.05 (3).m4a");
  // A recording with the screen takes a name no recording of either kind has, so that the two
  // never share a voices folder.
  EXPECT_EQ(new_recording_path(folder, "Standup", when, ".mp4"),
            folder / "Standup 2026-12-19 06.05 (3).mp4");
  EXPECT_EQ(new_recording_path(folder, "../a/b", when), folder / "a b 2026-12-19 06.05.m4a");
  EXPECT_EQ(new_recording_path(folder, "", when), folder / "Call 2026-12-19 06.05.m4a");
  unsetenv("TZ");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace orvix_core::record
