// The two failure texts of the bridge: their layout and their decoders.

#include <gtest/gtest.h>

#include "brenthal/src/runtime/rtc_error.h"

namespace brenthal {
namespace {

// The header is 22 hexadecimal digits: 8 for the type, 8 for the detail, 2 for the cause flag and
// 4 for the cause. Type 11 with detail 3 and cause 0xbeef gives 0000000b, 00000003, 01 and beef,
// and the message follows without a separator.
TEST(RtcErrorText, EncodesTheFixedHeaderThenTheMessage) {
  struct Case {
    RtcError error;
    std::string text;
  };
  const Case cases[] = {
      {{.error_type = 10, .message = "failed to initialize pc"},
       "0000000a00000000000000failed to initialize pc"},
      {{.error_type = 11,
        .message = "",
        .error_detail = 3,
        .has_sctp_cause_code = true,
        .sctp_cause_code = 0xbeef},
       "0000000b0000000301beef"},
      {{.error_type = 6,
        .message = "état ✓",
        .error_detail = 0,
        .has_sctp_cause_code = false,
        .sctp_cause_code = 0},
       "0000000600000000000000état ✓"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialize_rtc_error(c.error), c.text);
    // Decoding must give back the same record, including a message with multi-byte characters.
    EXPECT_EQ(decode_rtc_error(c.text), c.error) << c.text;
  }
}

// Unknown values in a well-formed header are mapped to defaults, while a header that is too short
// or not hexadecimal gives no result at all.
TEST(RtcErrorText, DecoderNormalisesOutOfRangeFieldsAndRejectsBadHeaders) {
  struct Case {
    std::string text;
    std::optional<RtcError> expected;
  };
  const Case cases[] = {
      // type 12 -> 0, detail 9 -> 0, flag 02 -> no cause code while the value read stays
      {"0000000c0000000902abcdmsg", RtcError{.error_type = 0,
                                             .message = "msg",
                                             .error_detail = 0,
                                             .has_sctp_cause_code = false,
                                             .sctp_cause_code = 0xabcd}},
      // upper-case digits are read as well
      {"0000000A0000000701FFFFx", RtcError{.error_type = 10,
                                           .message = "x",
                                           .error_detail = 7,
                                           .has_sctp_cause_code = true,
                                           .sctp_cause_code = 0xffff}},
      // exactly 22 bytes: empty message
      {"0000000300000000000000", RtcError{.error_type = 3, .message = ""}},
      // 21 bytes: nothing
      {"000000030000000000000", std::nullopt},
      {"", std::nullopt},
      // a non-hexadecimal character inside a field
      {"0000000g00000000000000oops", std::nullopt},
      {"00000003-0000000000000oops", std::nullopt},
      // a multi-byte character across a field boundary
      {"0000000\xc3\xa9"
       "0000000000000x",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_rtc_error(c.text), c.expected) << c.text;
}

// The header is the length of the offending line in 8 hexadecimal digits. It alone marks where the
// line ends and the description begins, so either part may be empty.
TEST(SdpParseErrorText, EncodesLengthLineAndDescription) {
  struct Case {
    SdpParseError error;
    std::string text;
  };
  const Case cases[] = {
      {{"", "Expect line: v="}, "00000000Expect line: v="},
      {{"a=bad", "Invalid value"}, "00000005a=badInvalid value"},
      {{"a=x", ""}, "00000003a=x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialize_sdp_error(c.error), c.text);
    auto decoded = decode_sdp_parse_error(c.text);
    // The assertion has to come before the dereference, which is undefined on an empty result.
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(*decoded, c.error);
  }
  SdpParseError long_line{std::string(300, 'a'), "too long"};
  auto text = serialize_sdp_error(long_line);
  // 300 is 0x12c (256 + 32 + 12), so a length above one or two digits is also written in
  // hexadecimal and padded.
  EXPECT_EQ(text.substr(0, 8), "0000012c");
  EXPECT_EQ(decode_sdp_parse_error(text), long_line);
}

TEST(SdpParseErrorText, MalformedTextsAreReportedNotRead) {
  // In turn: no header, a header of only 4 digits, a non-hexadecimal digit, and a declared length
  // of 0x10, which is 16, with only 5 characters after it.
  for (std::string_view text : {"", "0000", "0000000zabc", "00000010short"})
    EXPECT_FALSE(decode_sdp_parse_error(text).has_value()) << text;
}

}  // namespace
}  // namespace brenthal
