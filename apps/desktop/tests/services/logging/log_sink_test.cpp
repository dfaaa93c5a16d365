/*
 * Checks where log records go and what happens to the log files on disk. Building a sink chooses
 * between the console and a file, but touches no folder; records for a file wait until it is
 * opened or declined. Opening rotates the previous log away, writes the waiting records and then
 * takes new ones. Declining leaves the existing files as they are, and a failed opening hands the
 * records to the console.
 */
#include "apps/desktop/src/services/logging/log_file.h"
#include "apps/desktop/src/services/logging/log_setup.h"
#include "core/testing/test_folder.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvix_desktop::logging {
namespace {

namespace fs = std::filesystem;

class LogFolder : public orvix_core::testing::FolderFixture {
 protected:
  LogFolder() : FolderFixture("orvix-log-test") {}

  // A file that cannot be opened reads as empty text.
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream replaces the old content and closes at the end of the statement, so the
  // text can be read back at once.
  static void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }
};

// An unset, empty or relative state folder falls back to the home folder. If that is missing or
// relative too, there is no log folder.
TEST(LogFolderChoice, FollowsXdgStateHomeElseHome) {
  EXPECT_EQ(log_folder("/s", "/h"), fs::path("/s/Orvix/Logs"));
  EXPECT_EQ(log_folder(nullptr, "/h"), fs::path("/h/.local/state/Orvix/Logs"));
  EXPECT_EQ(log_folder("", "/h"), fs::path("/h/.local/state/Orvix/Logs"));
  EXPECT_EQ(log_folder("relative", "/h"), fs::path("/h/.local/state/Orvix/Logs"));
  EXPECT_EQ(log_folder(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(log_folder(nullptr, "relative"), std::nullopt);
}

TEST(LogColours, OnUnlessNoColorHasAValue) {
  EXPECT_TRUE(colours_enabled(nullptr));
  EXPECT_TRUE(colours_enabled(""));
  EXPECT_FALSE(colours_enabled("1"));
  EXPECT_TRUE(colours_enabled("\xff\xfe"));  // not text: does not count
}

TEST_F(LogFolder, EachRunKeepsOnlyThePreviousLog) {
  const fs::path folder = root_ / "state" / "Orvix" / "Logs";
  // Three runs are needed to see a log dropped: the second run moves the first log to
  // orvix.previous.log, and the third puts the second log in its place.
  for (const char* run : {"first run\n", "second run\n", "third run\n"}) {
    auto path = rotate_log_files(folder);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, folder / "orvix.log");
    EXPECT_EQ(read(*path), "") << "the new log starts empty";
    write(*path, run);
  }
  EXPECT_EQ(read(folder / "orvix.log"), "third run\n");
  EXPECT_EQ(read(folder / "orvix.previous.log"), "second run\n");
  // Just the current and the previous log remain, so logs do not pile up from run to run.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(LogFolder, LogsArePrivateToTheirOwner) {
  // Logs can hold e-mail addresses and room names. A log and folder left open to others by an
  // older run are closed too.
  const fs::path folder = root_ / "state" / "Orvix" / "Logs";
  // The modes are set explicitly afterwards because the ones given at creation depend on the
  // process's umask.
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  write(folder / "orvix.log", "older run\n");
  ::chmod((folder / "orvix.log").c_str(), 0644);
  auto mode_of = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits and leaves only the permissions.
    return info.st_mode & 0777;
  };
  ASSERT_TRUE(rotate_log_files(folder).has_value());
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "orvix.log"), 0600u);
  // This is the older run's file under its new name, so its mode must have been narrowed from
  // 0644.
  EXPECT_EQ(mode_of(folder / "orvix.previous.log"), 0600u);

  // None of these folders exists yet, and the ones made on the way must be private too, not just
  // the last.
  const fs::path fresh = root_ / "fresh" / "Orvix" / "Logs";
  ASSERT_TRUE(rotate_log_files(fresh).has_value());
  EXPECT_EQ(mode_of(root_ / "fresh"), 0700u);
  EXPECT_EQ(mode_of(root_ / "fresh" / "Orvix"), 0700u);
  EXPECT_EQ(mode_of(fresh / "orvix.log"), 0600u);
}

TEST_F(LogFolder, FolderThatCannotBeMadeIsAnError) {
  write(root_ / "file", "x");
  // First a plain file stands where a parent folder is needed, then where the log folder itself
  // should be.
  EXPECT_FALSE(rotate_log_files(root_ / "file" / "Logs").has_value());
  EXPECT_FALSE(rotate_log_files(root_ / "file").has_value());
}

TEST_F(LogFolder, WithoutTerminalRecordsWaitThenGoFilteredToTheFile) {
  const std::string state = (root_ / "state").string();
  // There is no bare level, so webrtc matches nothing and even its error is dropped.
  LoggingInputs inputs{.filter_variable = "orvix_desktop=info",
                       .xdg_state_home = state.c_str(),
                       .stderr_is_terminal = false};
  LogSink sink = make_log_sink(inputs);
  ASSERT_TRUE(sink.file);

  spdlog::logger desktop("orvix_desktop::call", sink.sink);
  // A spdlog logger starts at info and would drop the debug record itself. At trace the record
  // reaches the sink, so its absence from the file is the filter's work.
  desktop.set_level(spdlog::level::trace);
  spdlog::logger other("webrtc", sink.sink);
  desktop.info("joined room {}", "r1");
  desktop.debug("too detailed");
  other.error("not ours");
  // Even a flush must not create the file while the records are waiting.
  sink.sink->flush();
  EXPECT_FALSE(fs::exists(root_ / "state")) << "nothing is touched before the run goes on";

  auto path = sink.file->open();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, root_ / "state" / "Orvix" / "Logs" / "orvix.log");
  desktop.info("after the file opened");
  sink.sink->flush();

  const std::string text = read(*path);
  EXPECT_NE(text.find("info  orvix_desktop::call: joined room r1\n"), std::string::npos) << text;
  // Records held back before the opening must come before those logged after it.
  EXPECT_LT(text.find("joined room r1"), text.find("after the file opened"));
  EXPECT_EQ(text.find("too detailed"), std::string::npos);
  EXPECT_EQ(text.find("not ours"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);  // no colours in the file
}

// A second start beside a running program must neither rotate nor write to that program's logs.
TEST_F(LogFolder, ADeclinedFileLeavesTheLogsOfTheRunningProgramAlone) {
  const fs::path logs = root_ / "state" / "Orvix" / "Logs";
  fs::create_directories(logs);
  write(logs / "orvix.log", "the running program\n");
  write(logs / "orvix.previous.log", "the run before\n");
  const std::string state = (root_ / "state").string();
  LogSink sink = make_log_sink({.xdg_state_home = state.c_str(), .stderr_is_terminal = false});
  spdlog::logger desktop("orvix_desktop", sink.sink);
  desktop.error("a second start");
  sink.file->decline();
  desktop.error("still running beside it");
  // Opening after a decline must fail, since it would rotate the files that the decline was meant
  // to spare.
  EXPECT_FALSE(sink.file->open().has_value()) << "decided once";
  sink.sink->flush();
  EXPECT_EQ(read(logs / "orvix.log"), "the running program\n");
  EXPECT_EQ(read(logs / "orvix.previous.log"), "the run before\n");
}

TEST_F(LogFolder, TerminalOrUnusableFolderGivesTheConsole) {
  const std::string state = (root_ / "state").string();
  LoggingInputs terminal{.xdg_state_home = state.c_str(), .stderr_is_terminal = true};
  EXPECT_FALSE(make_log_sink(terminal).file);
  EXPECT_FALSE(fs::exists(root_ / "state"));  // a console run leaves the folder alone

  write(root_ / "blocked", "x");
  const std::string blocked = (root_ / "blocked").string();
  LoggingInputs no_folder{.xdg_state_home = blocked.c_str(), .stderr_is_terminal = false};
  LogSink unusable = make_log_sink(no_folder);
  // The folder can be named, so a file is planned. That it cannot be made shows only at the
  // opening, because a plain file blocks the path.
  ASSERT_TRUE(unusable.file);
  EXPECT_FALSE(unusable.file->open().has_value());
  EXPECT_FALSE(unusable.file->waiting()) << "the console has the records now";

  // These inputs name no folder at all, so no file is planned from the start.
  LoggingInputs no_home{.stderr_is_terminal = false};
  EXPECT_FALSE(make_log_sink(no_home).file);
}

}  // namespace
}  // namespace orvix_desktop::logging
