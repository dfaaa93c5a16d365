/*
 * Checks how a parsed command line and the built-in origins become a launch plan. A table of cases
 * runs through plan_launch() and compares either the error text or the resulting server, web
 * address and failover pair. Separate tests cover the name, room and flags carried into the
 * session, and the choice of the default user name.
 */
#include "apps/desktop/src/app/launch_plan.h"

#include <gtest/gtest.h>

namespace orvix_desktop::app {
namespace {

// Two distinct origins, so an expected value shows whether it came from here or from the command
// line.
constexpr BuiltInOrigins kBuiltIn{"https://primary.test", "https://reserve.test"};

// One row of the table. When error is set the remaining fields are not looked at, so refused cases
// leave them out.
struct OriginCase {
  const char* name;
  CommandLine line;
  // Expected result: an error text, or the session's server and web plus the pair.
  std::optional<std::string> error;
  std::string server = {};
  std::string web = {};
  // Primary first, then reserve. Nothing here means that the plan must have no failover at all,
  // which is checked too.
  std::optional<std::pair<std::string, std::string>> failover = {};
};

void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }

// Builds a line from origins alone. An empty pair of braces for an argument means that the option
// was not given, which differs from an empty text.
CommandLine args(std::optional<std::string> server, std::optional<std::string> reserve = {},
                 std::optional<std::string> web = {}) {
  CommandLine line;
  line.server = std::move(server);
  line.reserve = std::move(reserve);
  line.web = std::move(web);
  return line;
}

// The expected texts are taken from the constants of the code under test, so a new wording needs
// no change here.
const std::string kFailover(orvix_core::http::kFailoverOriginsError);
const std::string kHttp(kPlainHttpError);
using Pair = std::pair<std::string, std::string>;

class OriginChecks : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginChecks, FixesServerWebAndFailover) {
  const OriginCase& c = GetParam();
  const auto plan = plan_launch(c.line, "ann", kBuiltIn);
  if (c.error) {
    // The error may be read only when there is no plan, so this check has to stop the test on
    // failure.
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().message, *c.error);
    return;
  }
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_EQ(plan->session.server, c.server);
  EXPECT_EQ(plan->session.web, c.web);
  // Presence must agree before the pair is compared, since the lines below dereference the plan's
  // failover.
  ASSERT_EQ(plan->failover.has_value(), c.failover.has_value());
  if (c.failover) {
    EXPECT_EQ(plan->failover->primary, c.failover->first);
    EXPECT_EQ(plan->failover->reserve, c.failover->second);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginChecks,
    testing::Values(
        OriginCase{"defaults",
                   args({}),
                   {},
                   "https://primary.test",
                   "https://primary.test",
                   Pair{"https://primary.test", "https://reserve.test"}},
        OriginCase{"server_alone_kept_as_given",
                   args("https://own.test//"),
                   {},
                   "https://own.test//",
                   "https://own.test//"},
        OriginCase{"server_alone_not_checked",
                   args("https://own.test/some/path"),
                   {},
                   "https://own.test/some/path",
                   "https://own.test/some/path"},
        OriginCase{"http_loopback_with_port",
                   args("http://127.0.0.1:8080"),
                   {},
                   "http://127.0.0.1:8080",
                   "http://127.0.0.1:8080"},
        OriginCase{"http_localhost",
                   args("http://localhost:9000/"),
                   {},
                   "http://localhost:9000/",
                   "http://localhost:9000/"},
        OriginCase{"http_ipv6_loopback",
                   args("http://[::1]:9000"),
                   {},
                   "http://[::1]:9000",
                   "http://[::1]:9000"},
        OriginCase{"http_remote_refused", args("http://orvix.example"), kHttp},
        OriginCase{"http_remote_capitals_refused", args("HTTP://orvix.example:80"), kHttp},
        OriginCase{"http_user_at_loopback_refused", args("http://127.0.0.1@evil.example"), kHttp},
        OriginCase{"web_given",
                   args("https://own.test", {}, "https://web.test"),
                   {},
                   "https://own.test",
                   "https://web.test"},
        OriginCase{"reserve_alone",
                   args({}, "https://backup.test"),
                   {},
                   "https://primary.test",
                   "https://primary.test",
                   Pair{"https://primary.test", "https://backup.test"}},
        OriginCase{"both_trimmed",
                   args("https://a.test/", "https://b.test:8443//"),
                   {},
                   "https://a.test/",
                   "https://a.test/",
                   Pair{"https://a.test", "https://b.test:8443"}},
        OriginCase{"same_host_other_case", args("https://a.test", "HTTPS://A.TEST/"), kFailover},
        OriginCase{"same_after_trimming", args("https://a.test//", "https://a.test"), kFailover},
        OriginCase{"reserve_with_path", args({}, "https://b.test/api"), kFailover},
        OriginCase{"reserve_plain_http", args({}, "http://127.0.0.1:1"), kFailover},
        OriginCase{"port_443_written_out", args("https://a.test:443", "https://b.test"), kFailover},
        OriginCase{"reserve_with_query", args({}, "https://b.test?x=1"), kFailover}),
    [](const auto& info) { return std::string(info.param.name); });

// A name from the command line wins over the user name "ann" and is marked as such, so that later
// code can tell the two apart.
TEST(LaunchPlan, SessionCarriesNameRoomAndFlags) {
  CommandLine line;
  line.name = "Bo";
  line.room = "r-1";
  line.camera = true;
  const auto named = plan_launch(line, "ann", kBuiltIn);
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->session.name, "Bo");
  EXPECT_TRUE(named->session.name_from_command_line);
  EXPECT_EQ(named->session.room, "r-1");
  EXPECT_TRUE(named->session.camera);
  // Not set on the line, so it must stay false; this would catch the two flags being mixed up.
  EXPECT_FALSE(named->session.regular);
  // The plan itself brings no token, since nothing in its three inputs carries one.
  EXPECT_FALSE(named->session.token.has_value());

  // Without a name on the line, the user name passed in is used and the mark stays false.
  const auto unnamed = plan_launch(CommandLine{}, "ann", kBuiltIn);
  ASSERT_TRUE(unnamed.has_value());
  EXPECT_EQ(unnamed->session.name, "ann");
  EXPECT_FALSE(unnamed->session.name_from_command_line);
}

// The first candidate is used unless it is null or unreadable, then the second, and "desktop" is
// the last resort.
TEST(LaunchPlan, DefaultUserName) {
  EXPECT_EQ(default_user_name("ann", "bo"), "ann");
  EXPECT_EQ(default_user_name("", "bo"), "");  // set but empty still counts
  EXPECT_EQ(default_user_name(nullptr, "bo"), "bo");
  // The byte 0xff cannot occur in UTF-8, so this candidate is passed over as if it were null.
  EXPECT_EQ(default_user_name("\xff", "bo"), "bo");
  EXPECT_EQ(default_user_name(nullptr, nullptr), "desktop");
}

}  // namespace
}  // namespace orvix_desktop::app
