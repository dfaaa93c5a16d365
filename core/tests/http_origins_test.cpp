#include "core/http/origins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/http/service_origins.h"

namespace orvix_core::http {
namespace {

TEST(HttpOrigins, TrimsEveryTrailingSlash) {
  EXPECT_EQ(trim_trailing_slashes("https://a.example///"), "https://a.example");
  EXPECT_EQ(trim_trailing_slashes("https://a.example"), "https://a.example");
  EXPECT_EQ(trim_trailing_slashes("///"), "");
}

struct OriginCase {
  std::string text;
  bool https_origin;
};

TEST(HttpOrigins, RecognisesBareHttpsOrigins) {
  const std::vector<OriginCase> cases = {
      {"https://orvix.example", true},
      {"https://ORVIX.Example", true},
      {"HTTPS://orvix.example", true},
      {"https://orvix.example:8443", true},
      {"https://127.0.0.1:4443", true},
      {"https://[::1]:4443", true},
      {"https://orvix.example:443", false},  // the default port is dropped when written back
      {"https://orvix.example:08443", false},
      {"https://orvix.example:65536", false},
      {"https://orvix.example:", false},
      {"http://orvix.example", false},
      {"https://orvix.example/api", false},
      {"https://orvix.example/", false},  // callers trim first
      {"https://user@orvix.example", false},
      {"https://user:pw@orvix.example", false},
      {"https://orvix.example?x=1", false},
      {"https://orvix.example#top", false},
      {" https://orvix.example", false},
      {"https://orvix.example ", false},
      {"https://örvix.example", false},  // written back in its ASCII form
      {"https://127.1", false},          // rewritten to 127.0.0.1
      {"https://0x7f.0.0.1", false},
      {"https://[0:0:0:0:0:0:0:1]", false},
      {"https://", false},
      {"orvix.example", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_https_origin(c.text), c.https_origin) << c.text;
  }
}

TEST(HttpOrigins, AllowsPlainHttpOnlyForLoopback) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://orvix.example/api/rooms", true},
      {"http://127.0.0.1:8080/api/rooms", true},
      {"http://127.5.0.1", true},
      {"http://localhost:3000", true},
      {"http://[::1]:3000/", true},
      {"http://orvix.example/api", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://localhost@evil.example/", false},
      {"https://user:pw@orvix.example/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(is_allowed_service_url(url), allowed) << url;
  }
}

TEST(HttpOrigins, NormalisesBuiltInOriginsAndAliases) {
  const std::string canonical(kAliasOrigins.substr(0, kAliasOrigins.find(' ')));
  EXPECT_EQ(kDefaultPrimaryOrigin.size(), 21u);
  EXPECT_EQ(kDefaultReserveOrigin.size(), 20u);
  EXPECT_EQ(canonical.size(), 20u);

  const std::string primary(kDefaultPrimaryOrigin);
  EXPECT_EQ(normalize_server_origin(primary), canonical);
  EXPECT_EQ(normalize_server_origin(primary + "//"), canonical);
  EXPECT_EQ(normalize_server_origin(std::string(kDefaultReserveOrigin)), canonical);
  EXPECT_EQ(normalize_server_origin("https://yantcall.net/"), canonical);
  EXPECT_EQ(normalize_server_origin(canonical), canonical);
  // Letter case counts, and anything else comes back as given, trailing "/" included.
  EXPECT_EQ(normalize_server_origin("https://API.orvix.app"), "https://API.orvix.app");
  EXPECT_EQ(normalize_server_origin("http://127.0.0.1:8080/"), "http://127.0.0.1:8080/");
}

TEST(HttpOrigins, ChecksTheFailoverPair) {
  const auto ok = check_failover_origins("https://a.example/", "https://b.example");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->primary, "https://a.example");
  EXPECT_EQ(ok->reserve, "https://b.example");

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"https://a.example", "https://A.EXAMPLE/"},
      {"https://a.example", "https://a.example//"},
      {"https://a.example", "https://b.example/path"},
      {"http://a.example", "https://b.example"},
      {"https://a.example", ""},
  };
  for (const auto& [server, reserve] : refused) {
    const auto result = check_failover_origins(server, reserve);
    ASSERT_FALSE(result) << server << " " << reserve;
    EXPECT_EQ(result.error(), "Failover requires two distinct HTTPS origins.");
  }
}

TEST(HttpOrigins, ServiceOriginsStartOnThePrimary) {
  ServiceOrigins origins({"https://a.example", "https://b.example"});
  EXPECT_EQ(origins.origin(0), "https://a.example");
  EXPECT_EQ(origins.origin(1), "https://b.example");
  EXPECT_FALSE(origins.reserve_in_use());
  origins.set_active(1);
  EXPECT_TRUE(origins.reserve_in_use());
}

}  // namespace
}  // namespace orvix_core::http
