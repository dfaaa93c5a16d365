// Tests of the recorder's files, judged by FFmpeg's own tools (ffmpeg_tools.h): a test skips
// where the tools are not installed, writes into a folder of its own, emptied before and after,
// and feeds the recording tones.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/record/audio_file.h"
#include "core/record/recording_output.h"
#include "core/tests/ffmpeg_tools.h"

namespace orvix_core::test {

class RecordingFilesTest : public ::testing::Test {
 protected:
  // The folder is named `prefix` and the process's number, below the test's temporary folder.
  explicit RecordingFilesTest(const std::string& prefix)
      : folder_(std::filesystem::path(::testing::TempDir()) /
                (prefix + std::to_string(::getpid()))) {}

  void SetUp() override {
    if (!ffmpeg_tools_present()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // `count` samples of a `hz` tone at 0.3 of full scale at the recording's rate, from sample
  // `from` on.
  static std::vector<float> tone(double hz, std::size_t count, std::size_t from) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                  double(from + i) / record::kRecordingRate));
    }
    return out;
  }

  // A recording finished whole: saved at `path`, `seconds` long, its size the file's, and
  // nothing left under its writing name.
  static void expect_saved_whole(const std::expected<record::SavedRecording, std::string>& saved,
                                 const std::filesystem::path& path, std::uint64_t seconds) {
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->path, path.string());
    EXPECT_EQ(saved->seconds, seconds);
    EXPECT_EQ(saved->bytes, std::filesystem::file_size(path));
    EXPECT_FALSE(std::filesystem::exists(record::writing_name(path)));
  }

  // Feeds `output` (at `path`) with `feed` while no file of the process may grow past `bytes`,
  // as on a disk that fills up there, then finishes it with the feed's failure. Both fail with
  // "the disk is full", and what was written is kept under its real name, no longer than the
  // disk, with nothing left under its writing name; the kept file is for the caller to judge.
  static void record_until_the_disk_is_full(
      record::RecordingOutput& output,
      const std::function<std::expected<void, std::string>()>& feed,
      const std::filesystem::path& path, std::uint64_t bytes) {
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto fed = feed();
    auto saved = output.finish(fed ? std::nullopt : std::optional(fed.error()));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(fed) << "the writes went past the disk's end";
    EXPECT_EQ(fed.error(), "the disk is full");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "the disk is full");
    EXPECT_FALSE(std::filesystem::exists(record::writing_name(path)));
    ASSERT_TRUE(std::filesystem::exists(path)) << "what was written is kept";
    EXPECT_LE(std::filesystem::file_size(path), bytes);
  }

  const std::filesystem::path folder_;
};

}  // namespace orvix_core::test
