/*
 * Writes two failure records as text and reads them back. Numbers go into a fixed-width
 * hexadecimal header, so free text can follow without escaping or separators. Both decoders check
 * the text's length before slicing it and pass each header field through one strict hex reader; a
 * malformed header yields no record.
 */
#include "brenthal/src/runtime/rtc_error.h"

#include <charconv>

#include <fmt/format.h>

namespace brenthal {
namespace {

constexpr size_t kRtcHeaderBytes = 22;
constexpr size_t kSdpHeaderBytes = 8;

// One fixed-width hexadecimal field; upper- or lower-case digits, nothing else (no sign).
std::optional<uint32_t> read_hex(std::string_view field) {
  uint32_t value = 0;
  const auto [end, fault] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  // Comparing `end` with the field's end rejects a partial parse such as "12g4", where from_chars
  // succeeds after two digits.
  if (fault != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string serialize_rtc_error(const RtcError& error) {
  return fmt::format("{:08x}{:08x}{:02x}{:04x}{}", error.error_type, error.error_detail,
                     error.has_sctp_cause_code ? 1 : 0, error.sctp_cause_code, error.message);
}

std::string serialize_sdp_error(const SdpParseError& error) {
  // The length prefix marks where the line stops: line "a=x" and description "bad" give
  // "00000003a=xbad".
  return fmt::format("{:08x}{}{}", error.line.size(), error.line, error.description);
}

std::optional<RtcError> decode_rtc_error(std::string_view text) {
  if (text.size() < kRtcHeaderBytes) return std::nullopt;
  // Every header byte must be an ASCII hex digit, so a field boundary can never fall inside a
  // multi-byte character.
  auto type = read_hex(text.substr(0, 8));
  auto detail = read_hex(text.substr(8, 8));
  auto flag = read_hex(text.substr(16, 2));
  auto cause = read_hex(text.substr(18, 4));
  if (!type || !detail || !flag || !cause) return std::nullopt;
  RtcError error;
  error.error_type = (*type >= 1 && *type <= 11) ? *type : 0;
  error.error_detail = (*detail >= 1 && *detail <= 7) ? *detail : 0;
  // Only 01 sets the flag; another value reads as false, and the cause code is kept either way.
  error.has_sctp_cause_code = *flag == 1;
  error.sctp_cause_code = static_cast<uint16_t>(*cause);
  error.message = std::string(text.substr(kRtcHeaderBytes));
  return error;
}

std::expected<SdpParseError, std::string> decode_sdp_parse_error(std::string_view text) {
  if (text.size() < kSdpHeaderBytes) return std::unexpected("sdp parse error text is too short");
  auto length = read_hex(text.substr(0, kSdpHeaderBytes));
  if (!length) return std::unexpected("sdp parse error text has a bad length field");
  // The size check above keeps this subtraction from wrapping. A length equal to the remainder is
  // accepted and leaves the description empty.
  if (*length > text.size() - kSdpHeaderBytes)
    return std::unexpected("sdp parse error line runs past the end");
  SdpParseError error;
  error.line = std::string(text.substr(kSdpHeaderBytes, *length));
  error.description = std::string(text.substr(kSdpHeaderBytes + *length));
  return error;
}

}  // namespace brenthal
