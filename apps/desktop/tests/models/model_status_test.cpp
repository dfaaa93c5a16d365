// The speech models as the settings window words them: a download's percent and the credits.
#include "apps/desktop/src/state/models/model_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/models/speech_model.h"

namespace orvix_desktop::speech {
namespace {

namespace core_models = orvix_core::models;

TEST(ModelStatus, DownloadPercentIsWholeAndRoundedDown) {
  struct Case {
    std::uint64_t received, total, percent;
  };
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

TEST(ModelStatus, FooterCreditsEveryModelAndTheEngine) {
  EXPECT_EQ(models_footer_text(core_models::builtin_catalogue()),
            "Parakeet v3 by NVIDIA (CC-BY-4.0) \u00B7 Qwen3-ASR by Alibaba Qwen (Apache-2.0) "
            "\u00B7 Silero VAD by Silero (MIT). Run on this computer with PocketSphinx.");
}

}  // namespace
}  // namespace orvix_desktop::speech
