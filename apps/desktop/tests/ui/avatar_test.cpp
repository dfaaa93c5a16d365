// Initials avatars: initials in several scripts, the name's hue, and the measures of the element.

#include <gtest/gtest.h>

#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::ui {
namespace {

TEST(Avatar, InitialsOfTheFirstTwoWords) {
  struct Row {
    const char* name;
    float side;
    const char* initials;
  };
  const Row rows[] = {
      {"ada lovelace", 40, "AL"},
      {"  ada \t  lovelace  ", 40, "AL"},
      {"ada lovelace byron", 40, "AL"},
      {"émile zola", 40, "ÉZ"},
      {"ßen berg", 40, "SSB"},          // ß upper-cases to two letters
      {"ada\u3000lovelace", 40, "AL"},  // ideographic space separates words too
      {"иван петров", 40, "ИП"},
      {"κώστας", 40, "Κ"},
      {"山田 太郎", 40, "山太"},
      {"ada lovelace", 20, "A"},
      {"ßen berg", 20, "S"},
      {"ada lovelace", 24, "AL"},
      {"", 40, ""},
      {"   ", 40, ""},
      {"ada", 40, "A"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(avatar_initials(row.name, row.side), row.initials)
        << "'" << row.name << "' at " << row.side;
  }
}

TEST(Avatar, HueComesFromTheLowerCasedName) {
  EXPECT_EQ(avatar_hue(""), 61u);
  EXPECT_EQ(avatar_hue("Ada"), avatar_hue("ADA"));
  EXPECT_EQ(avatar_hue("Ada"), avatar_hue("ada"));
  EXPECT_NE(avatar_hue("ada"), avatar_hue("bob"));
  // FNV-1a of "a" is 0xe40c292c; of three spaces (not an empty name) 0x87384657.
  EXPECT_EQ(avatar_hue("A"), 0xe40c292cu % 360);
  EXPECT_EQ(avatar_hue("   "), 0x87384657u % 360);
}

TEST(Avatar, ElementMeasuresAndGradient) {
  struct Row {
    float side, text;
  };
  for (const Row& row : {Row{28, 11}, Row{40, 15}, Row{20, 8}}) {
    const auto a = avatar("ada lovelace", row.side);
    EXPECT_EQ(testing::px_of(a.style().width), row.side);
    EXPECT_EQ(*a.style().text.size, row.text) << "side " << row.side;
    EXPECT_EQ(testing::px_of(*a.style().text.line_height), row.side);
    EXPECT_EQ(a.style().radii, kit::Corners::all(9999)) << "pill corners";
  }
  const auto a = avatar("", 40);
  const auto& gradient = *a.style().background->gradient;
  EXPECT_EQ(gradient.angle, 135);
  EXPECT_EQ(gradient.from, kit::from_hsla({61 / 360.f, 0.55f, 0.52f, 1}));
  EXPECT_EQ(gradient.to, kit::from_hsla({61 / 360.f + 0.08f, 0.60f, 0.38f, 1}));
  // A hue near the top of the circle wraps around for the second colour.
  for (const char* name : {"ada", "zoe", "kim", "lee", "max", "ann", "bob", "eve", "ian", "joe"}) {
    const auto other = avatar(name, 40);
    const kit::Hsla to = kit::to_hsla(other.style().background->gradient->to);
    EXPECT_LE(to.h, 1.f);
    EXPECT_GE(to.h, 0.f);
  }
}

}  // namespace
}  // namespace orvix_desktop::ui
