/*
 * Checks how a recording is described and opened, using real files on disk. A RecordingFile goes
 * through `check_recording_files`, which looks at the disk, and the result goes with the call's
 * start time into `recording_meta`, which writes the line shown. Titles come from the path text
 * alone and need no file. The last test covers which paths may be handed to the desktop. Tests
 * that need files make them in a temporary folder that is emptied before and removed after each
 * test.
 */
#include "apps/desktop/src/state/call/recording_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/desktop/src/services/system_opener/system_opener.h"
#include "apps/desktop/tests/support/time_zone.h"

namespace orvix_desktop::call {
namespace {

namespace fs = std::filesystem;
using orvix_core::store::RecordingFile;

class RecordingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps tests of the same run out of each other's folder.
    dir_ =
        fs::temp_directory_path() /
        ("orvix-recordings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that stopped before TearDown may have left; an old file would make a
    // "missing" case find something.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A sparse file of `size` bytes: the sizes of hour-long recordings without writing them.
  std::string file(const std::string& name, std::uintmax_t size) {
    const fs::path path = dir_ / name;
    // `resize_file` works only on a file that exists, so an empty one is created and closed first.
    std::ofstream(path).close();
    fs::resize_file(path, size);
    return path.string();
  }
  std::string folder(const std::string& name) {
    fs::create_directories(dir_ / name);
    return (dir_ / name).string();
  }

  fs::path dir_;
};

TEST_F(RecordingFiles, MetaLineFollowsTheFilesOnDisk) {
  // The clock time in the line is local time, so the zone is fixed for the expected texts to hold
  // on every machine.
  home::testing::ScopedTimeZone zone(home::testing::kBerlin);
  const std::int64_t started = 1718451000;  // 13:30 in Berlin

  struct Case {
    const char* name;
    RecordingFile recording;
    std::int64_t started;
    std::string meta;
  };
  const std::string voices = folder("call voices");
  // The path exists but is a plain file, so the "each voice too" part has to depend on a folder
  // being there, not just on the path existing.
  const std::string not_a_folder = file("voices.txt", 10);
  // The clock time is the call's start plus the recording's offset: 13:30 plus 120 s gives 13:32.
  // Sizes count in thousands: 1 byte rounds up to 1 KB, but 999,999,999 bytes stay 999 MB instead
  // of becoming 1000 MB. Durations drop the seconds from a minute up, so 61 s reads "1 min".
  const std::vector<Case> cases = {
      {"empty file",
       {file("a.m4a", 0), 120, 59, false, {}, {}},
       started,
       "13:32 · 59 s · audio · 0 KB"},
      {"one byte",
       {file("b.m4a", 1), 0, 3600, true, {}, {}},
       started,
       "13:30 · 1 h 0 min · audio and screen · 1 KB"},
      {"one megabyte",
       {file("c.m4a", 1'000'000), 0, 61, false, {}, {}},
       0,
       "1 min · audio · 1 MB"},  // no start: no clock time
      {"just under a gigabyte",
       {file("d.m4a", 999'999'999), 0, 5, false, {}, {}},
       0,
       "5 s · audio · 999 MB"},
      {"sparse hour",
       {file("e.webm", 1'500'000'000), 0, 5, false, {}, voices},
       0,
       "5 s · audio · each voice too · 1.5 GB"},
      {"moved away, voices kept",
       {(dir_ / "gone.m4a").string(), 0, 5, false, {}, voices},
       0,
       "5 s · audio · each voice too · moved or deleted"},
      {"voices names a file",
       {file("f.m4a", 2000), 0, 5, false, {}, not_a_folder},
       0,
       "5 s · audio · 2 KB"},
      {"voices folder gone",
       {file("g.m4a", 2000), 0, 5, false, {}, voices + "-gone"},
       0,
       "5 s · audio · 2 KB"},
  };
  for (const Case& c : cases) {
    const RecordingFileCheck check = check_recording_files(c.recording);
    EXPECT_EQ(recording_meta(c.recording, c.started, check), c.meta) << c.name;
  }
}

// The same RecordingFile is checked twice, so the size must be read from disk each time. A missing
// file gives no size at all, which differs from the 0 of an empty file.
TEST_F(RecordingFiles, ABroughtBackFileShowsAgain) {
  RecordingFile recording{(dir_ / "late.m4a").string(), 0, 5, false, {}, {}};
  EXPECT_FALSE(check_recording_files(recording).size);
  file("late.m4a", 4000);
  EXPECT_EQ(check_recording_files(recording).size, 4000u);
}

// Only the last extension goes, so "call.2024.m4a" keeps ".2024", and a name that is just ".m4a"
// stays whole. Paths without a usable file name fall back to "Recording", and a byte that is not
// valid UTF-8 becomes U+FFFD so the title can be shown.
TEST(RecordingTitles, FileStem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/u/Videos/Orvix/call.m4a", "call"},
      {"/r/call.2024.m4a", "call.2024"},
      {"/r/.m4a", ".m4a"},
      {"/r/noext", "noext"},
      {"/r/with space.webm", "with space"},
      {"", "Recording"},
      {"/", "Recording"},
      {"/r/..", "Recording"},
      {"/r/bad\xFF.m4a", "bad\uFFFD"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(recording_title(path), title) << path;
}

// The extension is compared without regard to case, but it is not enough: the path must also lead
// to an existing plain file, so a folder named "dir.m4a" is refused.
TEST_F(RecordingFiles, OnlyRecordingsAndFoldersAreHandedToTheDesktop) {
  EXPECT_TRUE(system_opener::is_openable_recording(file("call one.m4a", 10)));
  EXPECT_TRUE(system_opener::is_openable_recording(file("CALL.WEBM", 10)));
  EXPECT_FALSE(system_opener::is_openable_recording(file("evil.desktop", 10)));
  EXPECT_FALSE(system_opener::is_openable_recording(file("run.sh", 10)));
  EXPECT_FALSE(system_opener::is_openable_recording((dir_ / "missing.m4a").string()));
  EXPECT_FALSE(system_opener::is_openable_recording("relative/call.m4a"));
  EXPECT_FALSE(system_opener::is_openable_recording(folder("dir.m4a")));
  EXPECT_TRUE(system_opener::is_openable_folder(folder("voices")));
  EXPECT_FALSE(system_opener::is_openable_folder(file("voices.m4a", 1)));
  EXPECT_FALSE(system_opener::is_openable_folder("voices"));
}

}  // namespace
}  // namespace orvix_desktop::call
