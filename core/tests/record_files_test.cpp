// Recording files: the handle's stop, the listing of a folder's recordings and where the
// recordings folder is.
#include "core/record/recording_files.h"
#include "core/record/recording_handle.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orvix_core::record {
namespace {

namespace fs = std::filesystem;

// Runs `body` on its own thread and hands back the future and the thread as one `Recorder`. The
// packaged task stores whatever `body` returns or throws in the future, so a throwing body does
// not end the process.
Recorder recorder_giving(std::function<RecorderResult()> body) {
  std::packaged_task<RecorderResult()> task(std::move(body));
  Recorder recorder;
  // The future has to be taken before the task moves into the thread: a moved-from task has no
  // shared state, and `get_future` would throw.
  recorder.result = task.get_future();
  recorder.thread = std::thread(std::move(task));
  return recorder;
}

TEST(RecordingHandle, StopGivesTheRecordersOutcomeOnce) {
  struct Case {
    const char* name;
    std::function<RecorderResult()> body;
    RecorderResult expected;
  };
  // The three ways a recorder's thread can end: with a recording, with an error it returns itself,
  // and with an exception. The last arrives through the future and is expected as a fixed text,
  // without the exception's own "boom".
  const Case cases[] = {
      {"saved",
       [] {
         return RecorderResult(SavedRecording{"/v/a.m4a", 61, 4096});
       },
       SavedRecording{"/v/a.m4a", 61, 4096}},
      {"failed", [] { return RecorderResult(std::unexpected(std::string("disk full"))); },
       std::unexpected(std::string("disk full"))},
      {"panicked", []() -> RecorderResult { throw std::runtime_error("boom"); },
       std::unexpected(std::string("the recording thread panicked"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    RecordingHandle handle("/v/a.m4a", stop, recorder_giving(c.body));
    EXPECT_EQ(stop_recording(handle), c.expected);
    EXPECT_TRUE(stop->load()) << "the recorder was asked to stop";
    // The first stop used up the outcome, and a future gives its value only once, so a second stop
    // has to answer with an error.
    EXPECT_EQ(stop_recording(handle),
              RecorderResult(std::unexpected(std::string("already stopped"))));
  }
  // A handle without a recorder is only freed; the engine's view reports its path.
  HandleRecording idle(RecordingHandle("/v/b.m4a", nullptr, std::nullopt));
  EXPECT_EQ(idle.path(), "/v/b.m4a");
  // There is neither a stop flag nor a recorder here, so the stop has to cope with both being
  // absent.
  EXPECT_EQ(idle.stop_blocking(), RecorderResult(std::unexpected(std::string("already stopped"))));
}

TEST(RecordingHandle, DroppingARunningHandleStopsItsRecorder) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    // This body returns only once the flag is raised: a handle that waited for its thread without
    // raising it first would hang the test here.
    RecordingHandle handle("/v/c.m4a", stop, recorder_giving([stop] {
                             while (!stop->load()) std::this_thread::yield();
                             return RecorderResult(SavedRecording{"/v/c.m4a", 1, 1});
                           }));
  }
  EXPECT_TRUE(stop->load());
}

TEST(RecordingHandle, MovingARunningHandleLeavesAnEmptyOne) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto waits_for_stop = [stop] {
    while (!stop->load()) std::this_thread::yield();
    return RecorderResult(SavedRecording{"/v/m.m4a", 2, 8});
  };
  // The engine keeps a recording this way: the handle moves into its view, and the moved-from
  // handle is dropped at once.
  HandleRecording running(RecordingHandle("/v/m.m4a", stop, recorder_giving(waits_for_stop)));
  EXPECT_FALSE(stop->load()) << "dropping the moved-from handle stopped nothing";
  // The body spins until the flag is raised, so getting its result shows that the flag, the thread
  // and the future all moved into the view together.
  EXPECT_EQ(running.stop_blocking(), RecorderResult(SavedRecording{"/v/m.m4a", 2, 8}));

  // This recorder ends by itself, so it needs no stop flag, and stopping its handle must work with
  // a null one.
  RecordingHandle first("/v/n.m4a", nullptr, recorder_giving([] {
                          return RecorderResult(SavedRecording{"/v/n.m4a", 1, 1});
                        }));
  RecordingHandle second(std::move(first));
  first.raise_stop();  // the emptied handle still takes a stop, and it reaches nobody
  EXPECT_EQ(stop_recording(first), RecorderResult(std::unexpected(std::string("already stopped"))));
  EXPECT_EQ(stop_recording(second), RecorderResult(SavedRecording{"/v/n.m4a", 1, 1}));
}

TEST(RecordingFiles, ListingTakesExactlyTheM4aEntries) {
  const fs::path folder = fs::path(::testing::TempDir()) / "orvix-recordings-listing";
  fs::remove_all(folder);
  // A directory, yet it is expected in the listing: entries are taken by name, not by kind. Of the
  // files below, "b.M4A" fails on case, and ".m4a" is all stem with no extension to
  // `std::filesystem`.
  fs::create_directories(folder / "d.m4a");
  for (const char* name : {"a.m4a", "b.M4A", ".m4a", "c.m4a.tmp", "notes.txt"}) {
    std::ofstream(folder / name) << "x";
  }
  RecordingListing listing(folder);
  std::vector<std::string> found;
  while (auto path = next_recording_file(listing)) found.push_back(path->filename().string());
  // Directory iteration has no set order, so the names are sorted before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a.m4a", "d.m4a"}));
  EXPECT_FALSE(next_recording_file(listing)) << "an exhausted listing stays empty";

  // A folder that does not exist reads as an empty listing, not as an error.
  RecordingListing missing(folder / "not-there");
  EXPECT_FALSE(next_recording_file(missing));
  fs::remove_all(folder);
}

TEST(RecordingFiles, AnUnreadableEntryIsSkippedAndTheRestListed) {
  using Kind = ListingStep::Kind;
  std::vector<ListingStep> steps = {{Kind::kEntry, "/v/a.m4a"},
                                    {Kind::kUnreadable, {}},
                                    {Kind::kUnreadable, {}},
                                    {Kind::kEntry, "/v/b.txt"},
                                    {Kind::kEntry, "/v/c.m4a"},
                                    {Kind::kEnd, {}},
                                    {Kind::kEntry, "/v/after-the-end.m4a"}};
  std::size_t at = 0;
  // The steps come from a function instead of a folder, and `at` counts how many were read.
  RecordingListing listing([&] { return steps.at(at++); });
  std::vector<fs::path> found;
  while (auto path = next_recording_file(listing)) found.push_back(*path);
  EXPECT_EQ(found, (std::vector<fs::path>{"/v/a.m4a", "/v/c.m4a"}));
  EXPECT_FALSE(next_recording_file(listing));
  // The first call reads one step, the second four (two unreadable, b.txt, c.m4a), the third the
  // end. The call after that must read none, or it would return the seventh step.
  EXPECT_EQ(at, 6u) << "nothing is read past the end";
}

TEST(RecordingFiles, VideosFolderFromUserDirs) {
  const fs::path home = "/home/ann";
  // `$HOME` counts only as a whole first component, so "$HOMEX/v" is refused, as are relative and
  // unquoted values. "$HOME/" must give `home` without a trailing slash, since paths with and
  // without one compare unequal.
  const struct {
    const char* text;
    std::optional<fs::path> expected;
  } cases[] = {
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", home / "Videos"},
      {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n",
       home / "Filme"},
      {"XDG_VIDEOS_DIR=\"/srv/video\"\n", fs::path("/srv/video")},
      {"XDG_VIDEOS_DIR=\"$HOME/\"\n", home},
      {"XDG_VIDEOS_DIR=\"$HOMEX/v\"\n", std::nullopt},
      {"XDG_VIDEOS_DIR=\"relative/v\"\n", std::nullopt},
      {"XDG_VIDEOS_DIR=$HOME/unquoted\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(videos_folder_from_user_dirs(c.text, home), c.expected) << c.text;
  }
}

TEST(RecordingFiles, DefaultFolderIsOrvixInTheVideosFolder) {
  const fs::path scratch = fs::path(::testing::TempDir()) / "orvix-user-dirs";
  fs::remove_all(scratch);
  fs::create_directories(scratch / "config");
  const char* old_home = std::getenv("HOME");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  // Copied because `setenv` may invalidate what `getenv` returned; the old pointers are used later
  // only to tell whether each variable was set.
  const std::string saved_home = old_home ? old_home : "";
  const std::string saved_config = old_config ? old_config : "";
  setenv("HOME", (scratch / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  // No user-dirs.dirs exists yet, so the folder falls back to Videos under `HOME`.
  EXPECT_EQ(default_recordings_folder(), scratch / "home" / "Videos" / "Orvix");
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // next line looks for it.
  std::ofstream(scratch / "config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n";
  EXPECT_EQ(default_recordings_folder(), scratch / "home" / "Clips" / "Orvix");
  // A variable that was unset is unset again, since an empty value is not the same. The checks
  // above are EXPECTs, so a failed one still reaches this.
  if (old_home)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");
  if (old_config)
    setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace orvix_core::record
