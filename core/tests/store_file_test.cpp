/*
 * Checks where the program's store file lies, how it is written and read back, and what happens
 * when that goes wrong. A save must leave one whole, private file; a load returns the stored data,
 * or the defaults together with either the name under which a refused file was kept or the reason
 * it could not be read. The file tests work in a test folder and hand in a fixed time, which makes
 * the names of kept files predictable. Others cover the lock that gives one holder the data
 * folder, the size bounds on loaded data, and the memory that loading and saving take.
 */
#include "core/store/store_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/store/data_folder.h"
#include "core/store/store_bounds.h"
#include "core/store/store_json.h"
#include "core/store/store_lock.h"
#include "core/testing/test_folder.h"
#include "core/tests/fake_environment.h"

namespace orvix_core::store {
namespace {

using orvix_core::testing::FolderFixture;
namespace fs = std::filesystem;

using test::env_of;

TEST(StorePath, DataFolderChoice) {
  struct Row {
    std::map<std::string, std::string> env;
    std::optional<fs::path> path;
  };
  // The variables are listed by precedence: ORVIX_DATA_DIR, YANTCALL_DATA_DIR, XDG_CONFIG_HOME,
  // HOME. A data variable that is set but empty still wins and gives the relative "local.json",
  // whereas an empty or relative XDG_CONFIG_HOME is passed over for HOME. An empty HOME counts as
  // none.
  const Row rows[] = {
      {{{"ORVIX_DATA_DIR", "/a"}, {"YANTCALL_DATA_DIR", "/b"}, {"HOME", "/h"}}, "/a/local.json"},
      {{{"YANTCALL_DATA_DIR", "/b"}, {"HOME", "/h"}}, "/b/local.json"},
      {{{"ORVIX_DATA_DIR", ""}, {"YANTCALL_DATA_DIR", "/b"}}, "local.json"},
      {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/Orvix/local.json"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config/Orvix/local.json"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/Orvix/local.json"},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(store_path(env_of(row.env)), row.path)
        << (row.path ? row.path->string() : std::string("none"));
  }
}

// Gives each test a folder under root_ and helpers that go to the file system directly, so the
// checks do not rely on the code under test.
class StoreFile : public FolderFixture {
 protected:
  StoreFile() : FolderFixture("orvix-store-test") {}

  static std::string slurp(const fs::path& path) {
    // Binary, so that the comparison sees the exact bytes of the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void put(const fs::path& path, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file when put returns.
    std::ofstream(path, std::ios::binary) << text;
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Keeps the permission bits and drops the file type, so folders and files compare the same
    // way.
    return info.st_mode & 0777;
  }

  // A fixed time: its seconds become the ending of a kept file's name, as in
  // "local.json.bad-1766000000".
  const std::chrono::system_clock::time_point now_ =
      std::chrono::system_clock::time_point(std::chrono::seconds(1766000000));
};

TEST_F(StoreFile, SaveCreatesPrivateFoldersAndFileAndLoadsBack) {
  // Neither folder exists yet, so the save has to create both, and both are checked for being
  // private.
  const fs::path path = root_ / "new" / "deeper" / "local.json";
  Store store;
  store.name = "Ann";
  store.hidden_rooms["p"].insert("r");
  ASSERT_TRUE(save_store_to(store, path).has_value());

  EXPECT_EQ(mode_of(root_ / "new"), 0700u);
  EXPECT_EQ(mode_of(root_ / "new" / "deeper"), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
  const std::string text = slurp(path);
  // The file holds exactly the written text; the closing brace is its last byte, with no line
  // break after it.
  EXPECT_EQ(text, write_store(store));
  EXPECT_EQ(text.back(), '}');

  LoadedStore loaded = load_store_from(path, now_);
  EXPECT_EQ(loaded.store, store);
  EXPECT_FALSE(loaded.kept_aside.has_value());
}

TEST_F(StoreFile, SaveReplacesAnOlderFileAndTightensAStaleTemporary) {
  const fs::path path = root_ / "local.json";
  put(path, "old");
  put(root_ / "local.json.tmp", "stale");
  ::chmod((root_ / "local.json.tmp").c_str(), 0666);
  ASSERT_TRUE(save_store_to(Store{}, path).has_value());
  EXPECT_EQ(slurp(path), write_store(Store{}));
  // Neither the old file's mode nor the leftover's 0666 may carry over to the saved file.
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST_F(StoreFile, MissingFileGivesTheDefaultsAndKeepsNothingAside) {
  LoadedStore loaded = load_store_from(root_ / "local.json", now_);
  EXPECT_EQ(loaded.store, Store{});
  EXPECT_FALSE(loaded.kept_aside.has_value());
  // Loading must not create anything: neither an empty store file nor a kept copy.
  EXPECT_TRUE(fs::is_empty(root_));
}

// One refused input. The name becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct RefusedFile {
  std::string_view name;
  std::string text;
};

class StoreFileRefuses : public StoreFile, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(StoreFileRefuses, KeepsTheFileAsideAndStartsFromTheDefaults) {
  const fs::path path = root_ / "local.json";
  put(path, GetParam().text);
  LoadedStore loaded = load_store_from(path, now_);
  EXPECT_EQ(loaded.store, Store{});
  // The kept name is the file's own name, then ".bad-" and the seconds of the time passed to the
  // load.
  const fs::path aside = root_ / "local.json.bad-1766000000";
  ASSERT_EQ(loaded.kept_aside, aside);
  EXPECT_EQ(slurp(aside), GetParam().text);
  // The refused file was moved and not copied, which leaves the place free for the next save.
  EXPECT_FALSE(fs::exists(path));
  // The next save writes a fresh file and leaves the refused one alone.
  ASSERT_TRUE(save_store_to(loaded.store, path).has_value());
  EXPECT_EQ(slurp(aside), GetParam().text);
}

// A history entry without events. The case wrong_event_case cuts its closing brace off and appends
// an events list, so that the capital in "Left" is what sets it apart.
const std::string kHistoryItem =
    R"({"room_id": "r", "room_name": "R", "one_time": false, "started": 1, "duration_secs": 2,
        "people": []})";

// Each text departs from {"rooms": [], "history": []} in one respect. An empty object is refused
// too, so the defaults do not silently fill in for missing lists, and the value of an unknown key
// still has to be well formed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFileRefuses,
    ::testing::Values(
        RefusedFile{"byte_order_mark", "\xEF\xBB\xBF{\"rooms\": [], \"history\": []}"},
        RefusedFile{"trailing_text", "{\"rooms\": [], \"history\": []} x"},
        RefusedFile{"second_object", "{\"rooms\": [], \"history\": []}\n{}"},
        RefusedFile{"duplicate_key", "{\"rooms\": [], \"history\": [], \"rooms\": []}"},
        RefusedFile{"null_where_not_allowed", "{\"rooms\": [], \"history\": null}"},
        RefusedFile{"wrong_enum_case",
                    "{\"rooms\": [{\"id\": \"a\", \"name\": \"A\", \"kind\": \"Public\"}], "
                    "\"history\": []}"},
        RefusedFile{"wrong_event_case",
                    "{\"rooms\": [], \"history\": [" +
                        kHistoryItem.substr(0, kHistoryItem.size() - 1) +
                        ", \"events\": [{\"at\": 1, \"who\": \"a\", \"what\": \"Left\"}]}]}"},
        RefusedFile{"empty_object", "{}"}, RefusedFile{"blank_lines", "\n\n  \n"},
        RefusedFile{"empty_file", ""},
        RefusedFile{"unknown_key_with_broken_value",
                    "{\"rooms\": [], \"history\": [], \"x\": [1,}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFile, ADirectoryInPlaceOfTheFileIsKeptAsideToo) {
  const fs::path path = root_ / "local.json";
  fs::create_directories(path);
  LoadedStore loaded = load_store_from(path, now_);
  EXPECT_EQ(loaded.store, Store{});
  // The folder itself was renamed, whatever it may contain, so nothing of it is lost.
  EXPECT_TRUE(fs::is_directory(root_ / "local.json.bad-1766000000"));
}

TEST_F(StoreFile, FailedSavesReportWhyAndTouchNothing) {
  // The data folder's place is taken by a file: the folder cannot be created.
  put(root_ / "taken", "x");
  // The parent "taken" is a regular file, so the save fails at the folder, before it writes
  // anything.
  auto no_folder = save_store_to(Store{}, root_ / "taken" / "local.json");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_NE(no_folder.error().message.find("cannot create folder"), std::string::npos);
  EXPECT_EQ(slurp(root_ / "taken"), "x");

  // local.json is a folder that holds a file: the move over it fails and the temporary file
  // keeps the new content.
  const fs::path path = root_ / "local.json";
  // A rename cannot put a file over a directory, so this save gets as far as its last step and
  // fails there.
  fs::create_directories(path / "inside");
  auto no_move = save_store_to(Store{}, path);
  ASSERT_FALSE(no_move.has_value());
  EXPECT_NE(no_move.error().message.find("cannot replace"), std::string::npos);
  // The failed save's temporary file is gone; nothing else was added.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

TEST_F(StoreFile, KeptFilesAreNeverReplaced) {
  const fs::path path = root_ / "local.json";
  // All three loads get the same time, so their kept names collide. The first takes the plain name
  // and the later ones add -1 and -2, which keeps an earlier refused file from being overwritten.
  for (const std::string text : {"first", "second", "third"}) {
    put(path, text);
    (void)load_store_from(path, now_);
  }
  EXPECT_EQ(slurp(root_ / "local.json.bad-1766000000"), "first");
  EXPECT_EQ(slurp(root_ / "local.json.bad-1766000000-1"), "second");
  EXPECT_EQ(slurp(root_ / "local.json.bad-1766000000-2"), "third");
}

TEST_F(StoreFile, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
  // Opening a FIFO that nobody writes to would block forever without the non-blocking open.
  const fs::path path = root_ / "local.json";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  LoadedStore loaded = load_store_from(path, now_);
  EXPECT_EQ(loaded.store, Store{});
  // A FIFO is treated as a refused file and not as a read error: it is moved aside, while an
  // unreadable file stays in place.
  EXPECT_FALSE(loaded.unreadable.has_value());
  ASSERT_TRUE(loaded.kept_aside.has_value());
  EXPECT_TRUE(fs::is_fifo(*loaded.kept_aside));
}

TEST_F(StoreFile, AFileThatCannotBeReadIsLeftInPlaceAndReported) {
  // A link to itself cannot be opened (a stand-in for permission and I/O errors, which a test
  // running as root cannot make).
  const fs::path path = root_ / "local.json";
  // The target is relative to the link's own folder, so the link leads back to itself and opening
  // it fails.
  fs::create_symlink("local.json", path);
  LoadedStore loaded = load_store_from(path, now_);
  EXPECT_EQ(loaded.store, Store{});
  EXPECT_FALSE(loaded.kept_aside.has_value());
  // Unreadable differs from refused: the contents may be fine, so the file must stay where it is
  // and the caller is told why the defaults came back.
  ASSERT_TRUE(loaded.unreadable.has_value());
  EXPECT_NE(loaded.unreadable->message.find("cannot read " + path.string()), std::string::npos);
  // Looks at the link itself; a check that follows links would fail on the loop.
  EXPECT_TRUE(fs::is_symlink(path));
  // The link is the only entry, so the failed load has left nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(StoreFile, SavesAtOnceEachLeaveAWholeFile) {
  const fs::path path = root_ / "local.json";
  Store ann;
  ann.name = "Ann";
  Store bob;
  bob.name = "Bob";
  std::atomic<int> failures{0};
  // Each thread gets its own copy of the store passed to it; the path and the failure counter are
  // shared.
  auto saver = [&](const Store& store) {
    for (int i = 0; i < 100; ++i) {
      if (!save_store_to(store, path)) ++failures;
    }
  };
  std::thread first(saver, ann);
  std::thread second(saver, bob);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string text = slurp(path);
  // Either save may come last, so both texts are right; a mixture or a cut text is not.
  EXPECT_TRUE(text == write_store(ann) || text == write_store(bob));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(StoreFile, OneProgramAtATimeHoldsTheDataFolder) {
  const fs::path path = root_ / "data" / "local.json";
  auto held = StoreLock::acquire(path);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  EXPECT_EQ(mode_of(root_ / "data"), 0700u);
  EXPECT_EQ(mode_of(path.string() + ".lock"), 0600u);
  // A second attempt is refused even within the same process, which lets the test do without
  // starting another program.
  auto second = StoreLock::acquire(path);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().in_use);
  EXPECT_NE(second.error().message.find("another Orvix is already using"), std::string::npos);
  // Assigning an error destroys the lock held until now, which releases the folder.
  held = std::unexpected(LockError{});
  EXPECT_TRUE(StoreLock::acquire(path).has_value()) << "the lock ends with its holder";
}

TEST_F(StoreFile, AFolderThatCannotBeWrittenIsNotInUse) {
  // With a file at this place the folder "data" cannot be made under it, so the attempt fails
  // before there is any lock to compete for.
  std::ofstream(root_ / "blocked") << "";  // a file where the data folder should be
  auto lock = StoreLock::acquire(root_ / "blocked" / "data" / "local.json");
  ASSERT_FALSE(lock.has_value());
  // Tells a folder that cannot be used from one that another holder has, so the user is not told
  // of a second program that does not exist.
  EXPECT_FALSE(lock.error().in_use);
  // The error names the folder that was wanted and not the store file inside it.
  EXPECT_EQ(lock.error().folder, root_ / "blocked" / "data");
  EXPECT_EQ(lock.error().reason, "not a directory");
}

TEST(StoreBounds, TextIsCutAtACharacterBoundary) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string kept;
  };
  // The limit counts bytes, not characters. "é" takes two bytes, so a limit of 2 after "a" would
  // split it and only "a" stays; "€" takes three, so a limit of 4 keeps one of them, 3 bytes in
  // all.
  const std::vector<Case> cases = {
      {"short", 10, "short"},
      {"abcdef", 3, "abc"},
      {"a\xC3\xA9b", 2, "a"},             // never half of "é"
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},  // "€€" to one "€"
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    bound_text(text, c.max);
    EXPECT_EQ(text, c.kept) << c.text;
  }
}

TEST_F(StoreFile, AStoreOfAnySizeLoadsWithinTheBounds) {
  // Every list is filled past its limit and one text of each kind is made far too long, so one
  // load meets all the bounds together.
  Store huge;
  huge.name = std::string(100'000, 'n');
  SavedRoom room;
  room.id = "r1";
  // Fills the list with equal rooms first; the long name then goes to the front one, which is sure
  // to be among those kept.
  huge.rooms.assign(kMaxRooms + 10, room);
  huge.rooms.front().name = std::string(100'000, 'r');
  HistoryItem call;
  call.room_id = "r1";
  call.people.assign(kMaxCallPeople + 1, "Ann");
  call.people.front() = std::string(2'000, 'p');
  call.events.edit().assign(kMaxCallEvents + 1, CallEvent{.at = 1, .who = "Ann"});
  auto& lines = call.transcript.edit();
  lines.assign(kMaxTranscriptLines + 1, SaidLine{.at_ms = 0, .who = "Ann", .text = "t"});
  lines.front().text = std::string(10'000, 't');
  // Three equal calls, few enough to be kept, each with lists that are too long.
  huge.history.assign(3, call);
  const fs::path path = root_ / "local.json";
  ASSERT_TRUE(save_store_to(huge, path));

  const Store loaded = load_store_from(path, std::chrono::system_clock::now()).store;
  // The text is plain ASCII, so the cut falls exactly on the limit; with wider characters it could
  // end a little below it.
  EXPECT_EQ(loaded.name->size(), kMaxNameBytes);
  ASSERT_EQ(loaded.rooms.size(), kMaxRooms);
  EXPECT_EQ(loaded.rooms.front().name.size(), kMaxNameBytes);
  ASSERT_EQ(loaded.history.size(), 3u);
  const HistoryItem& kept = loaded.history.front();
  EXPECT_EQ(kept.people.size(), kMaxCallPeople);
  EXPECT_EQ(kept.people.front().size(), kMaxNameBytes);
  EXPECT_EQ(kept.events.size(), kMaxCallEvents);
  ASSERT_EQ(kept.transcript.size(), kMaxTranscriptLines);
  EXPECT_EQ(kept.transcript.front().text.size(), kMaxLineBytes);
}

// Resident set figures of this process in bytes: the peak since the last reset, and now.
std::size_t status_bytes(std::string_view field) {
  // A line reads like "VmRSS:   1234 kB". The number is parsed after the field's name, past the
  // blanks and up to the unit, and 1234 kB gives 1263616 bytes.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoul(line.substr(field.size())) * 1024;  // kB
  }
  // Reached when no line begins with the field, so a caller cannot tell a missing field from a
  // zero.
  return 0;
}

// Starts a new peak: the kernel sets the peak resident set back to the present one.
bool reset_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// What a store of many long transcripts costs beyond itself while it is read and while it is
// saved. Each case runs in a process of its own, so that memory other tests freed cannot hide
// the peak.
TEST_F(StoreFile, ALargeStoreIsReadAndSavedWithoutSeveralCopiesOfIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory; the peak says nothing here";
#else
  Store large;
  large.name = "Ann";
  // Eight calls of 10,000 lines make 80,000 lines, so the file's size outweighs the small
  // allocations around it.
  for (int call = 0; call < 8; ++call) {
    HistoryItem item;
    item.room_id = "r" + std::to_string(call);
    item.people = {"Ann", "Bo"};
    auto& lines = item.transcript.edit();
    for (int line = 0; line < 10000; ++line) {
      // The speakers alternate: odd lines are Ann's and have the flag set, even ones are Bo's.
      lines.push_back({line * 3500, line % 2 ? "Ann" : "Bo", line % 2 == 1,
                       "So the plan for this week is to finish the store work, line " +
                           std::to_string(line)});
    }
    item.events.edit().push_back(CallEvent{.at = 1, .who = "Bo"});
    large.history.push_back(std::move(item));
  }
  const fs::path path = root_ / "local.json";
  ASSERT_TRUE(save_store_to(large, path));
  // Lets go of the built store, since the children run these lines as well and it would otherwise
  // count towards their memory.
  large = Store{};
  // The yardstick for both limits: reading may add less than three times this size to the resident
  // memory, saving less than a quarter of it.
  const std::size_t file = fs::file_size(path);
  // In this style a child starts the test program afresh instead of only forking, so it does not
  // inherit the memory state of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each child runs this test again from the start in a folder of its own, and leaves by exit
  // without TearDown: it removes its folder itself.
  const auto leave = [this](int code) {
    fs::remove_all(root_);
    // The code tells the parent what went wrong: 0 is within the limit, 1 over it, 2 and 3 a load
    // or save with the wrong outcome, and 9 a peak that could not be reset.
    std::exit(code);
  };

  // Read: the text, the parsed value and the records are never all held at once (the records
  // alone take about as much as the file).
  EXPECT_EXIT(
      {
        if (!reset_peak()) leave(9);
        const std::size_t before = status_bytes("VmRSS:");
        LoadedStore loaded = load_store_from(path, now_);
        const std::size_t peak = status_bytes("VmHWM:") - before;
        if (loaded.store.history.size() != 8) leave(2);
        if (loaded.store.history.back().transcript.size() != 10000) leave(3);
        leave(peak < 3 * file ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // Save: the text goes to the file as it is written, never whole beside the store.
  EXPECT_EXIT(
      {
        LoadedStore loaded = load_store_from(path, now_);
        if (loaded.store.history.size() != 8) leave(2);
        ::malloc_trim(0);
        if (!reset_peak()) leave(9);
        const std::size_t before = status_bytes("VmRSS:");
        if (!save_store_to(loaded.store, path)) leave(3);
        const std::size_t peak = status_bytes("VmHWM:") - before;
        leave(peak < file / 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The children worked on files in their own folders, so the parent's file must still load in
  // full.
  EXPECT_EQ(load_store_from(path, now_).store.history.size(), 8u);
#endif
}

TEST_F(StoreFile, TheStoreIsSavedAndReadInTheDataFolderTheEnvironmentNames) {
  // The path comes from the map given here and not from the process's own environment, so the test
  // does not depend on the machine it runs on.
  const auto path = store_path(env_of({{"YANTCALL_DATA_DIR", (root_ / "data").string()}}));
  ASSERT_EQ(path, root_ / "data" / "local.json");
  Store store;
  store.call.hold_to_talk = false;
  // The folder "data" does not exist before this save.
  ASSERT_TRUE(save_store_to(store, *path).has_value()) << "the data folder is made for it";
  EXPECT_EQ(load_store_from(*path, now_).store, store);
}

}  // namespace
}  // namespace orvix_core::store
