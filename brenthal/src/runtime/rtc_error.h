// Failures that cross the bridge, and the two texts that carry them.
//
// A bridge call that fails at once returns its failure as a text: the RTC error text for
// libwebrtc's refusals, the SDP parse error text for SDP and candidate parsing. The texts have
// a fixed layout (hexadecimal header, then the message) so that the caller can get the record
// back with `decode_rtc_error` / `decode_sdp_parse_error`. Failures reported later arrive as
// `RtcError` records through the completions of callbacks.h, never as texts.
//
// Pure functions; any thread.

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brenthal {

// libwebrtc's error record, numbers unchanged (RTCErrorType 0..11, RTCErrorDetailType 0..7).
struct RtcError {
  uint32_t error_type = 0;  // 0 "NONE" ... 11 "OPERATION_ERROR_WITH_DATA"
  std::string message;
  uint32_t error_detail = 0;
  bool has_sctp_cause_code = false;
  uint16_t sctp_cause_code = 0;

  [[nodiscard]] bool ok() const { return error_type == 0; }
  friend bool operator==(const RtcError&, const RtcError&) = default;
};

inline constexpr uint32_t kRtcErrorInternal = 10;  // "INTERNAL_ERROR"

struct SdpParseError {
  std::string line;  // the SDP line that failed; may be empty
  std::string description;
  friend bool operator==(const SdpParseError&, const SdpParseError&) = default;
};

// Type, detail, cause flag and cause code as 8, 8, 2 and 4 lower-case hexadecimal digits,
// then the message unchanged.
[[nodiscard]] std::string serialize_rtc_error(const RtcError& error);

// Byte length of `line` as 8 lower-case hexadecimal digits, then the line, then the description.
[[nodiscard]] std::string serialize_sdp_error(const SdpParseError& error);

// Nothing when the text does not follow the layout. Unknown types and details read as 0.
[[nodiscard]] std::optional<RtcError> decode_rtc_error(std::string_view text);

// The text must come from `serialize_sdp_error`; anything else is a fault of the caller and
// gives std::unexpected with a description of what is wrong.
[[nodiscard]] std::expected<SdpParseError, std::string> decode_sdp_parse_error(
    std::string_view text);

// A bridge result: the value, or the failure text (RTC error text or SDP parse error text).
template <typename T>
using Fallible = std::expected<T, std::string>;

}  // namespace brenthal
