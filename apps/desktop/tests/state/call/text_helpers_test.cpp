/*
 * Checks two text helpers against tables: seconds written as clock text, and the first word of a
 * text.
 */
#include "apps/desktop/src/state/call/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvix_desktop::call {
namespace {

// 3725 s is 1 h, 2 min and 5 s: minutes get a leading zero once hours are shown. Hours do not wrap
// at a day, so 90000 s gives 25.
TEST(FormatDurationTest, MinutesUnderAnHourAndHoursFromThere) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0:00"},       {59, "0:59"},        {60, "1:00"},
      {75, "1:15"},      {3599, "59:59"},     {3600, "1:00:00"},
      {3725, "1:02:05"}, {86399, "23:59:59"}, {90000, "25:00:00"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(format_duration(seconds), text) << seconds;
  }
}

// Leading white space is skipped, and a text with no word comes back unchanged, not empty.
TEST(FirstWordTest, TakesTheFirstRunOfNonWhiteSpaceInAnyScript) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"red fox", "red"},
      {"  red fox", "red"},
      {"red", "red"},
      {"red\u3000fox", "red"},        // ideographic space
      {"\u00a0Ann\u00a0Lee", "Ann"},  // no-break spaces
      {"\tZoë\nKeller", "Zoë"},
      {"Анна Петрова", "Анна"},
      {"山田\u2003太郎", "山田"},  // em space between Japanese names
      {"😀 Smile", "😀"},
      {"Ann\u200bLee", "Ann\u200bLee"},  // a zero-width space is not white space
      {"   ", "   "},                    // no word: the text itself
      {"", ""},
  };
  for (const auto& [text, word] : cases) {
    EXPECT_EQ(first_word(text), word) << text;
  }
}

}  // namespace
}  // namespace orvix_desktop::call
