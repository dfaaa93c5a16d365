/*
 * Checks which folder recordings go to and how that path is shown to the user, with "~" for the
 * home folder. Each table row feeds the folder picked by the first function into the second, so
 * the two are tested as a chain.
 */
#include "apps/desktop/src/windows/settings/recording_folder.h"

#include <gtest/gtest.h>

namespace orvix_desktop::settings {
namespace {

namespace fs = std::filesystem;

TEST(RecordingFolder, InUseAndAsShown) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<fs::path> data_dir;
    std::optional<fs::path> home;
    std::string in_use;
    std::string shown;
  };
  const fs::path videos = "/home/ann/Videos/Orvix";
  // A data folder beats a stored folder, which beats `videos`. Stored empty text counts as a
  // choice and does not fall back. Home "/home/an" must not shorten "/home/ann/Videos/Orvix":
  // whole folder names have to match, not just leading characters.
  const std::vector<Case> cases = {
      {"default, under home", std::nullopt, std::nullopt, "/home/ann", "/home/ann/Videos/Orvix",
       "~/Videos/Orvix"},
      {"home with a trailing slash", std::nullopt, std::nullopt, "/home/ann/",
       "/home/ann/Videos/Orvix", "~/Videos/Orvix"},
      {"a home that is only a prefix of the name", std::nullopt, std::nullopt, "/home/an",
       "/home/ann/Videos/Orvix", "/home/ann/Videos/Orvix"},
      {"no home", std::nullopt, std::nullopt, std::nullopt, "/home/ann/Videos/Orvix",
       "/home/ann/Videos/Orvix"},
      {"stored folder", "/srv/calls", std::nullopt, "/home/ann", "/srv/calls", "/srv/calls"},
      {"stored empty text", "", std::nullopt, "/home/ann", "", ""},
      {"data folder wins over a stored one", "/srv/calls", "/home/ann/dev-data", "/home/ann",
       "/home/ann/dev-data/Recordings", "~/dev-data/Recordings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvix_core::store::RecordingSettings recording;
    recording.folder = c.stored;
    const fs::path in_use = folder_in_use(recording, c.data_dir, videos);
    EXPECT_EQ(in_use.string(), c.in_use);
    EXPECT_EQ(folder_display_text(in_use, c.home), c.shown);
  }
  // With nothing to go on, the result is a relative path.
  EXPECT_EQ(folder_in_use({}, std::nullopt, std::nullopt), fs::path("Videos") / "Orvix")
      << "without a home folder";
}

}  // namespace
}  // namespace orvix_desktop::settings
