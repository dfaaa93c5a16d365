/*
 * Renders the recordings tab of a past call and inspects the element tree it returns. What a row
 * offers depends on the disk as well as on the RecordingFile, so the tests create real entries in
 * a temporary directory before rendering and remove them afterwards. Rows are addressed by ids
 * that carry their index, and their texts are read in tree order: title, then detail.
 */
#include "apps/desktop/src/windows/home/recordings_tab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::home {
namespace {

namespace fs = std::filesystem;
using orvix_core::store::RecordingFile;
using orvix_desktop::testing::texts_of;

TEST(RecordingsTab, RowsFollowTheFilesWithIdsPerRow) {
  // The process id keeps test runs going on at the same time out of each other's directory;
  // remove_all clears what an aborted run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("orvix-rec-tab-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "voices");
  // The temporary stream closes at the end of this statement, so the three bytes are on disk
  // before the tab is rendered.
  std::ofstream(dir / "first call.m4a") << "abc";
  const std::vector<RecordingFile> recordings = {
      {(dir / "first call.m4a").string(), 0, 59, true, {}, {}},
      {(dir / "gone.m4a").string(), 0, 3600, false, {}, (dir / "voices").string()},
  };
  const kit::Element tab = render_recordings_tab(recordings, 0);
  ASSERT_EQ(tab.child_elements().size(), 2u);
  EXPECT_EQ(tab.style().gap_y, 4);

  // A moved file keeps its row and title, loses Open and Show in folder, keeps Voices.
  struct Row {
    bool open, reveal, voices;
    const char* icon;
    const char* title;
    const char* detail;
  };
  // The title is the file name without its extension. 3 bytes are shown as 1 KB, not 0, and the
  // missing file has "moved or deleted" in place of a size. 3600 s keeps its zero minutes.
  const Row rows[] = {
      {true, true, false, "icons/monitor.svg", "first call", "59 s · audio and screen · 1 KB"},
      {false, false, true, "icons/circle-dot.svg", "gone",
       "1 h 0 min · audio · each voice too · moved or deleted"},
  };
  for (std::uint64_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].title);
    const kit::Element& row = tab.child_elements()[i];
    // The button ids below repeat in both rows, so the index is what tells one row's "open" from
    // the other's.
    EXPECT_EQ(*row.element_id(), kit::ElementId("recording", i));
    EXPECT_EQ(bool(row.find(kit::ElementId("open", i))), rows[i].open);
    EXPECT_EQ(bool(row.find(kit::ElementId("reveal", i))), rows[i].reveal);
    EXPECT_EQ(bool(row.find(kit::ElementId("voices", i))), rows[i].voices);
    EXPECT_EQ(row.child_elements()[0].child_elements()[0].asset_path(), rows[i].icon);
    const auto row_texts = texts_of(row);
    EXPECT_EQ(row_texts[0], rows[i].title);
    EXPECT_EQ(row_texts[1], rows[i].detail);
  }
  fs::remove_all(dir);
}

// A path that names no regular file (a folder, a FIFO) is shown as moved or deleted, with no
// Open or Show in folder that would only refuse.
TEST(RecordingsTab, APathThatIsNoRegularFileIsUnavailable) {
  const fs::path dir = fs::temp_directory_path() / ("orvix-rec-odd-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.m4a");
  // A FIFO exists but has no content to play, and opening one to read can block until a writer
  // comes, so existence alone is not enough for a row to offer Open.
  ASSERT_EQ(::mkfifo((dir / "pipe.m4a").c_str(), 0600), 0);
  const std::vector<RecordingFile> recordings = {
      {(dir / "folder.m4a").string(), 0, 5, false, {}, {}},
      {(dir / "pipe.m4a").string(), 0, 5, false, {}, {}},
  };
  const kit::Element tab = render_recordings_tab(recordings, 0);
  ASSERT_EQ(tab.child_elements().size(), 2u);
  for (std::uint64_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(recordings[i].path);
    const kit::Element& row = tab.child_elements()[i];
    EXPECT_FALSE(row.find(kit::ElementId("open", i)));
    EXPECT_FALSE(row.find(kit::ElementId("reveal", i)));
    EXPECT_EQ(texts_of(row)[1], "5 s · audio · moved or deleted");
  }
  fs::remove_all(dir);
}

TEST(RecordingsTab, EmptyStateWithoutRecordings) {
  const auto texts = texts_of(render_recordings_tab({}, 1718451000));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "No recordings of this call"), texts.end());
  // With an empty list, the very first request for a row already gives none.
  RecordingRows rows{{}, 0, 0};
  EXPECT_FALSE(next_recording_row(rows));
}

}  // namespace
}  // namespace orvix_desktop::home
