// The signalling address: scheme rules, prefix handling, the query and its
// encoding, and keeping the token out of log text.
#include "platform/livekit/signal_url.h"

#include <gtest/gtest.h>

namespace livekit {
namespace {

// Each row pairs a server address with the parts expected from it: wss without a port gives 443,
// trailing slashes after a prefix collapse into "/rtc?", and the brackets of "[::1]" are gone from
// the host.
TEST(SignalUrlTest, BuildsTheJoinAddress) {
  struct Row {
    std::string_view server;
    bool tls;
    std::string_view host;
    std::string_view port;
    std::string_view path;
  };
  for (Row row : {
           Row{"wss://media.example.com", true, "media.example.com", "443", "/rtc?"},
           Row{"https://media.example.com:7443/prefix/", true, "media.example.com", "7443",
               "/prefix/rtc?"},
           Row{"ws://127.0.0.1:7880", false, "127.0.0.1", "7880", "/rtc?"},
           Row{"http://localhost:7880//", false, "localhost", "7880", "/rtc?"},
           Row{"ws://[::1]:7880", false, "::1", "7880", "/rtc?"},
       }) {
    auto url = make_signal_url(row.server, "tok", {.version = "0.1.0"});
    ASSERT_TRUE(url) << row.server << ": " << url.error().message;
    EXPECT_EQ(url->tls, row.tls) << row.server;
    EXPECT_EQ(url->host, row.host) << row.server;
    EXPECT_EQ(url->port, row.port) << row.server;
    // Only the start is compared, because the join parameters follow the question mark.
    EXPECT_TRUE(url->target.starts_with(row.path)) << url->target;
  }
}

TEST(SignalUrlTest, RefusesUnsafeOrMalformedAddresses) {
  for (std::string_view server :
       {"ws://media.example.com", "ws://10.0.0.1:7880", "ftp://media.example.com",
        "media.example.com", "wss://", "wss://user@media.example.com", "wss://media.example.com:0",
        "wss://media.example.com:99999", "wss://[::1", "wss://h/a b"}) {
    auto url = make_signal_url(server, "tok", {});
    ASSERT_FALSE(url) << server;
    EXPECT_EQ(url.error().kind, ErrorKind::InvalidArgument);
  }
}

TEST(SignalUrlTest, QueryCarriesTheJoinParametersAndKeepsTheTokenOutOfLogs) {
  // The token and sid hold characters with a meaning in a query: a raw & would start a new
  // parameter, so it must arrive as %26, while the dot stays as it is.
  auto url = make_signal_url("wss://m.example.com/", "a.b+c/=&x",
                             {.version = "0.1.0", .resume_sid = "PA_1&x", .reconnect_reason = 1});
  ASSERT_TRUE(url);
  EXPECT_EQ(url->target,
            "/rtc?access_token=a.b%2Bc%2F%3D%26x&auto_subscribe=1&adaptive_stream=0&sdk=cpp"
            "&version=0.1.0&protocol=15&reconnect=1&sid=PA_1%26x&reconnect_reason=1");
  EXPECT_EQ(url->log_text(), "wss://m.example.com:443/rtc");
  EXPECT_EQ(url->log_text().find("a.b"), std::string::npos);
}

}  // namespace
}  // namespace livekit
