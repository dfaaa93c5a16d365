// The sign-in code filter, the e-mail plausibility test and the trimmed read of a field.

#include "apps/desktop/src/ui/text_input/text_input_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace orvix_desktop::text_input;

TEST(TextInputHelpersTest, CodesKeepSixAsciiDigits) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Characters other than 0 to 9 are dropped wherever they stand, and digits after the sixth are
  // cut, so "1234567" loses its 7. Too few digits are no error: "12" comes back as it is.
  for (const Row& row : std::vector<Row>{{"1 2-3 4-5 6", "123456"},
                                         {"1234567", "123456"},
                                         {"abc", ""},
                                         {"\u0661\u0662 12", "12"},  // Arabic-Indic digits drop
                                         {"", ""}}) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(digits_only(row.in), row.out);
  }
}

TEST(TextInputHelpersTest, EmailNeedsAnAtAndAFullStopAfterIt) {
  struct Row {
    const char* in;
    bool plausible;
  };
  // Space is forgiven at the ends, U+00A0 included, but not inside. A second @ does not
  // disqualify, while a full stop at the very end does, even with another before it.
  for (const Row& row : std::vector<Row>{{"a@b.c", true},
                                         {"  a@b.c \u00A0", true},
                                         {"@b.c", false},
                                         {"a@bc", false},
                                         {"a@b.c.", false},
                                         {"a @b.c", false},
                                         {"a@b\u3000x.c", false},
                                         {"a@b@c.d", true},
                                         {"", false}}) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(looks_like_email(row.in), row.plausible);
  }
}

TEST(TextInputHelpersTest, ReadingAFieldTrimsUnicodeSpace) {
  // U+2003 takes three bytes in UTF-8, so the trim has to work on characters. The space inside the
  // name stays.
  EXPECT_EQ(read_text_input(TextInput::create_with_text("\u2003 Ann Lee\t", "")), "Ann Lee");
  EXPECT_EQ(read_text_input(TextInput::create_with_text("   ", "")), "");
}

}  // namespace
