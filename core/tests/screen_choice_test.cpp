// The remembered choice of the desktop's screen-sharing dialog: a token serves one capture, each
// new one goes back to be kept, and a kept value that is not of the portal's form is none (the
// portal refuses a share given one, without asking, so no share could start again).
#include "core/screen/screen_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvix_core::screen {
namespace {

constexpr const char* kToken = "5e1d8a47-0c1b-4b5e-9f0e-3c2a7d6b9e10";
constexpr const char* kNext = "0b7c2d4e-9a8f-4e6d-8c5b-1a2b3c4d5e6f";

TEST(ScreenChoice, ATokenServesOnceAndEachNewOneIsReported) {
  std::vector<std::string> kept;
  ScreenChoice choice(kToken, [&](const std::string& t) { kept.push_back(t); });
  EXPECT_EQ(choice.take(), kToken);
  EXPECT_EQ(choice.take(), "");
  choice.keep(kNext);
  EXPECT_EQ(kept, std::vector<std::string>{kNext});
  EXPECT_EQ(choice.take(), kNext);
}

TEST(ScreenChoice, ValuesNotOfThePortalsFormAreNoChoice) {
  const std::vector<std::string> bad_values = {"",
                                               "not-a-token",
                                               "5e1d8a47-0c1b-4b5e-9f0e-3c2a7d6b9e1",
                                               "5e1d8a47x0c1b-4b5e-9f0e-3c2a7d6b9e10",
                                               "5e1d8a47-0c1b-4b5e-9f0e-3c2a7d6b9g10",
                                               std::string(4096, 'a')};
  for (const std::string& bad : bad_values) {
    std::vector<std::string> kept;
    ScreenChoice choice(bad, [&](const std::string& t) { kept.push_back(t); });
    EXPECT_EQ(choice.take(), "") << bad;
    choice.keep(bad);
    EXPECT_TRUE(kept.empty()) << bad;
    EXPECT_EQ(choice.take(), "") << bad;
  }
}

}  // namespace
}  // namespace orvix_core::screen
