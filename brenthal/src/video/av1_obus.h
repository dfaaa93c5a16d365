// AV1 access units as the pass-through encoder repairs them for libwebrtc's AV1 packetiser:
// OBU parsing, stripping IVF headers and the Annex B length-delimited form, and the sequence
// header kept for key frames that come without one. Pure functions: any thread.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brenthal {

struct Av1Obu {
  std::size_t offset = 0;
  std::size_t size = 0;  // header, size field and content
  uint8_t type = 0;
  bool has_size_field = false;
  friend bool operator==(const Av1Obu&, const Av1Obu&) = default;
};

inline constexpr uint8_t kAv1SequenceHeader = 1;
inline constexpr uint8_t kAv1TemporalDelimiter = 2;
inline constexpr uint8_t kAv1TileList = 8;
inline constexpr uint8_t kAv1Padding = 15;

// The OBUs of `bytes` in order; empty when a header or size runs past the end or a LEB128
// value is longer than 8 bytes.
[[nodiscard]] std::vector<Av1Obu> parse_av1_obus(std::span<const uint8_t> bytes);
[[nodiscard]] bool has_av1_obus(std::span<const uint8_t> bytes);

// The access unit without an IVF file or frame header, out of Annex B form when it was in it,
// and without temporal delimiters, tile lists and padding.
[[nodiscard]] std::vector<uint8_t> normalize_av1_payload(std::vector<uint8_t> bytes);

// A copy of the first sequence header OBU; empty when there is none.
[[nodiscard]] std::vector<uint8_t> extract_av1_sequence_header(std::span<const uint8_t> bytes);
// `header` in front of `bytes`, unless `bytes` holds a sequence header already.
[[nodiscard]] std::vector<uint8_t> prepend_av1_sequence_header(std::vector<uint8_t> bytes,
                                                               std::span<const uint8_t> header);

}  // namespace brenthal
