/*
 * Checks how a server address is matched against a pair of origins, and what follows from the
 * match. Trailing slashes are ignored and the rest is compared as plain text; a match sends the
 * request to the failover pair, anything else to the address as given. The links shown to users
 * depend on the same pair, through the active index that set_active moves.
 */
#include "apps/desktop/src/state/shell/origin_in_use.h"

#include <gtest/gtest.h>

namespace orvix_desktop::shell {
namespace {

using orvix_core::http::ServiceOrigins;

class OriginInUse : public testing::Test {
 protected:
  ServiceOrigins origins_{{"https://primary.test", "https://reserve.test"}};
};

TEST_F(OriginInUse, OnlyThePrimaryOriginGoesToThePair) {
  EXPECT_TRUE(targets_failover_pair("https://primary.test", &origins_));
  // Trailing slashes, even two, do not spoil a match. Case and an explicit default port do, as the
  // next lines show.
  EXPECT_TRUE(targets_failover_pair("https://primary.test//", &origins_));
  EXPECT_FALSE(targets_failover_pair("https://PRIMARY.test", &origins_));
  EXPECT_FALSE(targets_failover_pair("https://primary.test:443", &origins_));
  // The reserve is reached only through the pair, so naming it directly counts as an ordinary
  // address.
  EXPECT_FALSE(targets_failover_pair("https://reserve.test", &origins_));
  EXPECT_FALSE(targets_failover_pair("https://primary.test", nullptr));
}

TEST_F(OriginInUse, RequestsCarryTheirTargetAndWhatTheCallerGave) {
  const auto pair =
      service_request_for_server("https://primary.test/", "tok", "/rooms",
                                 orvix_core::http::Json{{"name", "a"}}, "POST", &origins_);
  EXPECT_TRUE(pair.target.is_failover());
  EXPECT_EQ(pair.token, "tok");
  EXPECT_EQ(pair.path, "/rooms");
  EXPECT_EQ(pair.body, (orvix_core::http::Json{{"name", "a"}}));
  EXPECT_EQ(pair.method, "POST");
  EXPECT_FALSE(pair.retry);
  EXPECT_FALSE(pair.abort_on_drop);

  // The capital P alone keeps this request off the pair, as matching is case-sensitive.
  const auto own = service_request_for_server("https://Primary.test/", std::nullopt, "/auth/me",
                                              std::nullopt, "GET", &origins_);
  ASSERT_FALSE(own.target.is_failover());
  EXPECT_EQ(own.target.address(), "https://Primary.test/");  // kept exactly as given
  EXPECT_FALSE(own.token.has_value());

  // Without origins even the primary's own address becomes a fixed target.
  const auto no_failover = service_request_for_server("https://primary.test", std::nullopt,
                                                      "/rooms", std::nullopt, "GET", nullptr);
  ASSERT_FALSE(no_failover.target.is_failover());
  EXPECT_EQ(no_failover.target.address(), "https://primary.test");
}

TEST_F(OriginInUse, LinksFollowTheOriginInUse) {
  const Session both{.server = "https://primary.test/", .web = "https://primary.test"};
  EXPECT_EQ(effective_web_origin(both, &origins_), "https://primary.test");
  // Index 1 is the reserve, the second origin given to the fixture, and index 0 is the primary.
  // The stored session is the same for all three answers.
  origins_.set_active(1);
  EXPECT_EQ(effective_web_origin(both, &origins_), "https://reserve.test");
  origins_.set_active(0);
  EXPECT_EQ(effective_web_origin(both, &origins_), "https://primary.test");
}

TEST_F(OriginInUse, OtherWebAddressesAreKeptAsStored) {
  origins_.set_active(1);
  const Session own_web{.server = "https://primary.test", .web = "https://web.test/"};
  EXPECT_EQ(effective_web_origin(own_web, &origins_), "https://web.test/");
  // Here only the web address is the primary and the server is not. Both must match before the
  // active origin takes over, so the stored address stays although the reserve is active.
  const Session own_server{.server = "https://own.test", .web = "https://primary.test"};
  EXPECT_EQ(effective_web_origin(own_server, &origins_), "https://primary.test");
  EXPECT_EQ(effective_web_origin(own_web, nullptr), "https://web.test/");
}

}  // namespace
}  // namespace orvix_desktop::shell
