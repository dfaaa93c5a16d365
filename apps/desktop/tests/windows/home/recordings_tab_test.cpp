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
  const fs::path dir = fs::temp_directory_path() / ("orvix-rec-tab-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "voices");
  std::ofstream(dir / "first call.m4a") << "abc";
  const std::vector<RecordingFile> recordings = {
      {(dir / "first call.m4a").string(), 0, 59, true, {}, {}},
      {(dir / "gone.m4a").string(), 0, 3600, false, {}, (dir / "voices").string()},
  };
  const kit::Element tab = render_recordings_tab(recordings, 0);
  ASSERT_EQ(tab.child_elements().size(), 2u);
  EXPECT_EQ(tab.style().gap_y, 4);

  const kit::Element& present = tab.child_elements()[0];
  EXPECT_EQ(*present.element_id(), kit::ElementId("recording", 0));
  EXPECT_TRUE(present.find(kit::ElementId("open", 0)));
  EXPECT_TRUE(present.find(kit::ElementId("reveal", 0)));
  EXPECT_FALSE(present.find(kit::ElementId("voices", 0)));
  EXPECT_EQ(present.child_elements()[0].child_elements()[0].asset_path(), "icons/monitor.svg");
  const auto present_texts = texts_of(present);
  EXPECT_EQ(present_texts[0], "first call");
  EXPECT_EQ(present_texts[1], "59 s · audio and screen · 1 KB");

  // A moved file keeps its row and title, loses Open and Show in folder, keeps Voices.
  const kit::Element& gone = tab.child_elements()[1];
  EXPECT_EQ(*gone.element_id(), kit::ElementId("recording", 1));
  EXPECT_FALSE(gone.find(kit::ElementId("open", 1)));
  EXPECT_FALSE(gone.find(kit::ElementId("reveal", 1)));
  EXPECT_TRUE(gone.find(kit::ElementId("voices", 1)));
  EXPECT_EQ(gone.child_elements()[0].child_elements()[0].asset_path(), "icons/circle-dot.svg");
  const auto gone_texts = texts_of(gone);
  EXPECT_EQ(gone_texts[0], "gone");
  EXPECT_EQ(gone_texts[1], "1 h 0 min · audio · each voice too · moved or deleted");
  fs::remove_all(dir);
}

// A path that names no regular file (a folder, a FIFO) is shown as moved or deleted, with no
// Open or Show in folder that would only refuse.
TEST(RecordingsTab, APathThatIsNoRegularFileIsUnavailable) {
  const fs::path dir = fs::temp_directory_path() / ("orvix-rec-odd-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.m4a");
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
  RecordingRows rows{{}, 0, 0};
  EXPECT_FALSE(next_recording_row(rows));
}

}  // namespace
}  // namespace orvix_desktop::home
