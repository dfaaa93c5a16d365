/*
 * Checks the text keys under which credentials are stored, the data directory override read from
 * the environment, and the UTF-8 helpers. A target is a fixed prefix followed by hex-encoded parts
 * with slashes between them, so the expected strings can be worked out byte by byte. The override
 * cases set both environment variables through a scoped guard, call the reader while the guards
 * live, and get the old values back afterwards. The UTF-8 cases run validation and lossy repair on
 * the same bytes, so that the two must agree.
 */
#include "platform/linux/credentials/credential_target.h"

#include "platform/linux/credentials/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orvix_linux::credentials {
namespace {

// The origin becomes hex byte by byte: "h" is 68, "t" is 74, and so on to "b", 62. An empty
// override still keeps its separator, so the target ends in a slash with nothing after it.
TEST(CredentialTarget, SessionTargetWithoutOverrideEndsInSlash) {
  EXPECT_EQ(session_target_for_origin("https://a.b", ""),
            "com.orvixcall.session/68747470733a2f2f612e62/");
}

// "x" is 78 and "/tmp/d" is 2f 74 6d 70 2f 64. A slash inside a part turns into 2f, so it cannot
// be mistaken for a separator.
TEST(CredentialTarget, OverrideIsHexEncodedAsThirdPart) {
  EXPECT_EQ(session_target_for_origin("x", "/tmp/d"), "com.orvixcall.session/78/2f746d702f64");
}

// "openai" becomes 6f70656e6169. The part between provider and address is empty here, hence the
// double slash.
TEST(CredentialTarget, LanguageModelTargetCarriesProviderAndAddress) {
  EXPECT_EQ(llm_target_for_address("openai", "https://a", ""),
            "com.orvixcall.llm/6f70656e6169//68747470733a2f2f61");
  // The same key entered for another address lives under another target.
  EXPECT_NE(llm_target_for_address("custom", "https://a", ""),
            llm_target_for_address("custom", "https://b", ""));
}

TEST(CredentialTarget, HexEncodesEveryByteInLowerCase) {
  EXPECT_EQ(hex_encode(""), "");
  // The length is given because the text starts with a zero byte; measured as a C string it would
  // be empty.
  EXPECT_EQ(hex_encode(std::string_view("\x00\xff\x0a", 3)), "00ff0a");
  // Hex works on bytes, not characters: this one letter is two bytes in UTF-8 and gives four
  // digits.
  EXPECT_EQ(hex_encode("é"), "c3a9");
}

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, since setenv and unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was not set before is removed again, not left empty; data_dir_override treats
  // the two differently.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a bare pointer and used again in the destructor, so the name must outlive the object;
  // string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// nullopt means the variable is not set, "" that it is set to nothing.
struct OverrideCase {
  const char* name;
  std::optional<std::string> orvix;
  std::optional<std::string> legacy;
  std::string expected;
};

void PrintTo(const OverrideCase& c, std::ostream* out) { *out << c.name; }

class DataDirOverride : public testing::TestWithParam<OverrideCase> {};

TEST_P(DataDirOverride, PrefersTheNewNameAndKeepsTextValid) {
  const OverrideCase& c = GetParam();
  // Both variables are set or cleared in every case, so values from the surrounding shell cannot
  // change the result.
  ScopedEnv orvix("ORVIX_DATA_DIR", c.orvix);
  ScopedEnv legacy("YANTCALL_DATA_DIR", c.legacy);
  EXPECT_EQ(data_dir_override(), c.expected);
}

// In "empty_counts_as_set" the empty new name wins over "/b", so the result is empty. In
// "not_utf8" the stray byte ff comes back as EF BF BD, the UTF-8 form of the replacement character
// U+FFFD.
INSTANTIATE_TEST_SUITE_P(Cases, DataDirOverride,
                         testing::Values(OverrideCase{"neither", std::nullopt, std::nullopt, ""},
                                         OverrideCase{"orvix", "/a", "/b", "/a"},
                                         OverrideCase{"legacy", std::nullopt, "/b", "/b"},
                                         OverrideCase{"empty_counts_as_set", "", "/b", ""},
                                         OverrideCase{"not_utf8", "/d\xff", std::nullopt,
                                                      "/d\xEF\xBF\xBD"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Validation : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, AcceptsOnlyWellFormedText) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
  // Repair must give valid text for every input, broken or not; text that was valid already must
  // come back unchanged.
  EXPECT_TRUE(is_valid_utf8(utf8_lossy(GetParam().bytes)));
  if (GetParam().valid) {
    EXPECT_EQ(utf8_lossy(GetParam().bytes), GetParam().bytes);
  }
}

// C0 AF would decode to 2F, a slash spelled with one byte too many. E2 82 lacks its third byte, ED
// A0 80 would be the surrogate D800, and F4 90 80 80 would be 110000, one past the last code
// point.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Validation,
                         testing::Values(Utf8Case{"ascii", "token-123", true},
                                         Utf8Case{"two_bytes", "é", true},
                                         Utf8Case{"four_bytes", "\xF0\x9F\x8E\x99", true},
                                         Utf8Case{"lone_continuation", "\x80", false},
                                         Utf8Case{"truncated", "\xE2\x82", false},
                                         Utf8Case{"overlong_slash", "\xC0\xAF", false},
                                         Utf8Case{"surrogate", "\xED\xA0\x80", false},
                                         Utf8Case{"above_max", "\xF4\x90\x80\x80", false},
                                         Utf8Case{"invalid_byte", "\xFF", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvix_linux::credentials
