// Parsing SDP and candidates: failures come back as SDP parse error texts, never as empty objects.

#include <gtest/gtest.h>

#include "brenthal/src/sdp/jsep.h"

namespace brenthal {
namespace {

// A well-formed line with an explicit port and ufrag, so that the round trip below can look for
// both in the text.
constexpr const char* kHostCandidate =
    "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host generation 0 ufrag abcd";

TEST(Jsep, SdpParseFailuresCarryTheFailingLine) {
  struct Case {
    std::string sdp;
    std::string line;  // expected failing line, "*" for any
  };
  // Empty input has to name an empty failing line. For the other two only the presence of a
  // decodable error counts; the last one fails on its port, "x" instead of a number.
  const Case cases[] = {
      {"", ""},
      {"hello", "*"},
      {"v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio x UDP/TLS/RTP/SAVPF 111\r\n", "*"},
  };
  for (const auto& c : cases) {
    auto parsed = create_session_description(SdpType::Offer, c.sdp);
    ASSERT_FALSE(parsed.has_value()) << c.sdp;
    // The error travels as one text; decoding splits it into the failing line and a description,
    // and a text of another form decodes to no value.
    auto error = decode_sdp_parse_error(parsed.error());
    ASSERT_TRUE(error.has_value()) << parsed.error();
    if (c.line != "*") {
      EXPECT_EQ(error->line, c.line);
    }
    EXPECT_FALSE(error->description.empty());
  }
}

// A rollback carries no description of its own, so text that would fail as an offer is accepted
// here.
TEST(Jsep, RollbackIsCreatedWithoutReadingTheText) {
  auto rollback = create_session_description(SdpType::Rollback, "not an sdp at all");
  ASSERT_TRUE(rollback.has_value()) << rollback.error();
  EXPECT_EQ((*rollback)->sdp_type(), SdpType::Rollback);
}

TEST(Jsep, CandidatesParseAndRoundTrip) {
  auto candidate = create_ice_candidate("0", 0, kHostCandidate);
  ASSERT_TRUE(candidate.has_value()) << candidate.error();
  EXPECT_EQ((*candidate)->sdp_mid(), "0");
  EXPECT_EQ((*candidate)->sdp_mline_index(), 0);
  // The first text is only searched for its main parts, since writing it out may differ from the
  // input in detail. Parsing that text again must then give exactly the same text.
  auto text = (*candidate)->candidate_text();
  EXPECT_NE(text.find("127.0.0.1 50000 typ host"), std::string::npos) << text;
  EXPECT_NE(text.find("ufrag abcd"), std::string::npos) << text;

  auto again = create_ice_candidate("0", 0, text);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)->candidate_text(), text);
}

// The lines fail in different places: no text at all, no fields after the prefix, a priority that
// is no number, and a port of 99999, above the limit of 65535.
TEST(Jsep, CandidateParseFailuresAreTexts) {
  for (std::string line : {"", "candidate:", "candidate:1 1 udp nope 127.0.0.1 1 typ host",
                           "candidate:1 1 udp 1 127.0.0.1 99999 typ host"}) {
    auto candidate = create_ice_candidate("0", 0, line);
    ASSERT_FALSE(candidate.has_value()) << line;
    EXPECT_TRUE(decode_sdp_parse_error(candidate.error()).has_value()) << candidate.error();
  }
}

}  // namespace
}  // namespace brenthal
