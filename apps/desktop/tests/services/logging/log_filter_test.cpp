/*
 * Checks the log filter from its text form to its verdict on a record. A filter is a
 * comma-separated list of directives, each a target with a level, a target alone or a bare level;
 * one bad directive rejects the whole list. A record is judged by the directive with the longest
 * target that begins its own target, and by the bare level if none does. An environment value
 * replaces the built-in default whole, or not at all if it is invalid.
 */
#include "apps/desktop/src/services/logging/log_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_desktop::logging {
namespace {

struct ParseCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* text;
  bool valid;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class LogFilterParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(LogFilterParsing, AcceptsOnlyListsOfValidDirectives) {
  EXPECT_EQ(LogFilter::parse(GetParam().text).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFilterParsing,
    testing::Values(
        ParseCase{"default", "orvix_desktop=debug,orvix_core=debug,livekit=info,warn", true},
        ParseCase{"bare_level", "info", true},
        ParseCase{"level_any_case", "orvix_core=DEBUG,Warn", true},
        ParseCase{"nested_target", "orvix_desktop::call=trace", true},
        ParseCase{"target_alone", "orvix_stt", true},
        ParseCase{"blanks_around", " livekit = info , error ", true}, ParseCase{"off", "off", true},
        ParseCase{"empty", "", false}, ParseCase{"unknown_level", "orvix_core=loud", false},
        ParseCase{"numeric_level", "orvix_core=3", false},
        ParseCase{"empty_target", "=info", false}, ParseCase{"trailing_comma", "info,", false},
        ParseCase{"double_comma", "info,,livekit=warn", false},
        ParseCase{"span_syntax", "orvix_core[span]=info", false},
        ParseCase{"two_equals", "a=b=info", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MatchCase {
  const char* target;
  Level level;
  bool enabled;
};

// For example, livekit::signal falls under the livekit directive and is refused at Debug, while
// webrtc matches no target and gets the bare level, which lets Warn through but not Info.
TEST(LogFilter, DefaultJudgesByLongestPrefixThenBareLevel) {
  const LogFilter filter = LogFilter::from_environment_value(nullptr);
  const std::vector<MatchCase> cases = {
      {"orvix_desktop", Level::Debug, true},
      {"orvix_desktop::call", Level::Debug, true},
      {"orvix_desktop::call", Level::Trace, false},
      {"orvix_core::camera", Level::Debug, true},
      {"livekit", Level::Info, true},
      {"livekit::signal", Level::Debug, false},
      {"webrtc", Level::Info, false},
      {"webrtc", Level::Warn, true},
      {"", Level::Error, true},
      {"orvix_stt", Level::Info, false},  // "orvix_" is not a directive's target
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(filter.enabled(c.target, c.level), c.enabled)
        << c.target << " at " << level_name(c.level);
  }
  // The maximum is the most detailed level that some directive lets through, not the bare level.
  EXPECT_EQ(filter.max_level(), Level::Debug);
}

// Both targets begin orvix_core::camera, and the longer one must decide wherever it stands in the
// list. orvix_core::record matches only the shorter one, so it stops at Warn.
TEST(LogFilter, LongerTargetOverridesShorterOneInEitherOrder) {
  for (const char* text :
       {"orvix_core=warn,orvix_core::camera=trace", "orvix_core::camera=trace,orvix_core=warn"}) {
    const auto filter = LogFilter::parse(text);
    ASSERT_TRUE(filter.has_value());
    EXPECT_TRUE(filter->enabled("orvix_core::camera", Level::Trace)) << text;
    EXPECT_FALSE(filter->enabled("orvix_core::record", Level::Info)) << text;
    EXPECT_TRUE(filter->enabled("orvix_core::record", Level::Warn)) << text;
  }
}

// A target need not end at a :: boundary. With no bare level in this filter, the record can pass
// only through the prefix orvix.
TEST(LogFilter, PlainTextPrefixMatchesInsideAName) {
  const auto filter = LogFilter::parse("orvix=info");
  ASSERT_TRUE(filter.has_value());
  EXPECT_TRUE(filter->enabled("orvix_desktop", Level::Info));
}

TEST(LogFilter, EnvironmentFilterReplacesTheDefaultWhole) {
  const LogFilter only_livekit = LogFilter::from_environment_value("livekit=trace");
  EXPECT_TRUE(only_livekit.enabled("livekit", Level::Trace));
  EXPECT_FALSE(only_livekit.enabled("orvix_desktop", Level::Error));  // no bare level
  EXPECT_EQ(only_livekit.max_level(), Level::Trace);

  // One invalid directive: the whole default applies, silently.
  const LogFilter fallback = LogFilter::from_environment_value("livekit=trace,nonsense=");
  // The valid first directive is dropped along with the bad one, so livekit is back at the
  // default's level.
  EXPECT_FALSE(fallback.enabled("livekit", Level::Trace));
  EXPECT_TRUE(fallback.enabled("orvix_desktop", Level::Debug));

  const LogFilter not_utf8 = LogFilter::from_environment_value("livekit=trace,\xff");
  EXPECT_TRUE(not_utf8.enabled("orvix_core", Level::Debug));
}

// off refuses even Error for its target, although the bare level lets everything else through.
TEST(LogFilter, OffSilencesATarget) {
  const auto filter = LogFilter::parse("trace,webrtc=off");
  ASSERT_TRUE(filter.has_value());
  EXPECT_FALSE(filter->enabled("webrtc", Level::Error));
  EXPECT_TRUE(filter->enabled("qt", Level::Trace));
}

}  // namespace
}  // namespace orvix_desktop::logging
