// The speech models as the settings window words them: a download's percent and the credits.
#include "apps/desktop/src/state/models/model_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/models/speech_model.h"
#include "core/models/testing/sample_catalogue.h"

namespace orvix_desktop::models {
namespace {

namespace core_models = orvix_core::models;

TEST(ModelStatus, DownloadPercentIsWholeAndRoundedDown) {
  struct Case {
    std::uint64_t received, total, percent;
  };
  // A total of 0 gives 0 percent instead of a division by zero, and 999 of 1000 stays at 99, so
  // 100 appears only when everything is there. In the last row, multiplying the received bytes by
  // 100 first would overflow 64 bits.
  const std::vector<Case> cases = {
      {2, 3, 66},
      {0, 0, 0},
      {5, 0, 0},
      {3, 3, 100},
      {0, 10, 0},
      {999, 1000, 99},
      {7, 5, 100},  // a file larger than the catalogue says never shows more
      {UINT64_MAX - 1, UINT64_MAX, 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(ModelStatus, FooterCreditsEveryModelWithItsSizeAndTheEngine) {
  EXPECT_EQ(models_footer_text(core_models::sample_catalogue()),
            "Parakeet v3 by NVIDIA (CC-BY-4.0, 739.5 MB) \u00B7 Qwen3-ASR by Alibaba Qwen "
            "(Apache-2.0, 850.4 MB) \u00B7 Silero VAD by Silero (MIT, 1.2 MB). Run on this "
            "computer with PocketSphinx.");
  // An installed recogniser counts the data it reads; a size not known is left out.
  core_models::Catalogue installed;
  // The footer takes disk_size over size: 37,400,320 bytes become 37.4 MB, counted in millions of
  // bytes, while the 320 in size is not shown.
  installed.speech.push_back({.name = "English", .maker = "CMU Sphinx",
                              .licence = "BSD-2-Clause", .size = 320, .disk_size = 37'400'320});
  // With no size set, the brackets hold the licence alone, without a comma or "0 MB".
  installed.voice_activity = {.name = "Silero VAD", .maker = "Silero", .licence = "MIT"};
  EXPECT_EQ(models_footer_text(installed),
            "English by CMU Sphinx (BSD-2-Clause, 37.4 MB) \u00B7 Silero VAD by Silero (MIT). "
            "Run on this computer with PocketSphinx.");
}

TEST(ModelStatus, AnInstalledModelThatIsNotThereIsNeverOfferedForDownload) {
  using Kind = models::ModelState::Kind;
  const core_models::SpeechModel downloaded{.name = "Parakeet v3"};
  // A path in installed marks a model that comes with the system rather than from a download, and
  // this alone changes the wording for the same state kind.
  const core_models::SpeechModel installed{.name = "English", .installed = "/usr/share/x.gguf"};
  EXPECT_EQ(model_row_status_text(downloaded, {.kind = Kind::Missing}), "Not downloaded");
  EXPECT_EQ(model_row_status_text(installed, {.kind = Kind::Ready}), "On this computer");
  // Both kinds give the same advice, and the failure text "x" is not shown, because downloading
  // again cannot bring back a file that the package installs.
  for (const Kind kind : {Kind::Missing, Kind::Failed}) {
    EXPECT_EQ(model_row_status_text(installed, {.kind = kind, .failure = "x"}),
              "Not installed: reinstall orvix-desktop");
  }
}

}  // namespace
}  // namespace orvix_desktop::models
