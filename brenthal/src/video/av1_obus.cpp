/*
 * Turns encoded AV1 bytes into a plain run of OBUs and finds or adds the sequence header in it.
 * `parse_av1_obus` is the base: normalising, header extraction and the validity check all walk its
 * list of offsets and sizes. Normalising removes the outer wrappers first, IVF and then Annex B,
 * because OBUs can be filtered only once the bytes begin with one.
 */
#include "brenthal/src/video/av1_obus.h"

#include <optional>

namespace brenthal {
namespace {

// Each byte adds 7 bits, lowest first, and a clear top bit ends the value: 0x80 0x01 gives 0 + (1
// << 7) = 128. `at` moves past every byte read, even on failure, so callers give up when nothing
// is returned.
std::optional<uint64_t> read_leb128(std::span<const uint8_t> b, std::size_t& at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (at >= b.size()) return std::nullopt;
    const uint8_t byte = b[at++];
    value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

uint32_t little_endian32(std::span<const uint8_t> b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Annex B: one temporal unit of frame units of length-prefixed OBUs. The OBUs, joined without
// their prefixes, or nothing when the bytes are not in that form.
std::optional<std::vector<uint8_t>> convert_annexb_av1(std::span<const uint8_t> b) {
  std::size_t at = 0;
  auto unit_size = read_leb128(b, at);
  // The prefix must account for exactly the rest of the buffer. In 04 03 02 30 AA the unit is 4
  // bytes, the frame 3 and the OBU 2, which leaves 30 AA.
  if (!unit_size || *unit_size == 0 || *unit_size != b.size() - at) return std::nullopt;
  std::vector<uint8_t> out;
  while (at < b.size()) {
    auto frame_size = read_leb128(b, at);
    if (!frame_size || *frame_size == 0 || *frame_size > b.size() - at) return std::nullopt;
    const std::size_t frame_end = at + static_cast<std::size_t>(*frame_size);
    while (at < frame_end) {
      auto obu_length = read_leb128(b, at);
      if (!obu_length || *obu_length == 0 || *obu_length > frame_end - at) return std::nullopt;
      const std::size_t obu_end = at + static_cast<std::size_t>(*obu_length);
      const uint8_t header = b[at];
      if ((header & 0x04) && *obu_length < 2) return std::nullopt;
      if (header & 0x02) {
        std::size_t size_at = at + ((header & 0x04) ? 2 : 1);
        // The read is cut off at this OBU's end, and its own size must agree with the outer
        // length, which makes a chance match on ordinary OBU bytes less likely.
        auto size = read_leb128(b.first(obu_end), size_at);
        if (!size || *size != obu_end - size_at) return std::nullopt;
      }
      out.insert(out.end(), b.begin() + at, b.begin() + obu_end);
      at = obu_end;
    }
  }
  return out;
}

}  // namespace

std::vector<Av1Obu> parse_av1_obus(std::span<const uint8_t> b) {
  std::vector<Av1Obu> obus;
  std::size_t at = 0;
  while (at < b.size()) {
    Av1Obu obu;
    obu.offset = at;
    const uint8_t header = b[at];
    obu.type = static_cast<uint8_t>((header >> 3) & 0x0f);
    obu.has_size_field = header & 0x02;
    std::size_t content = at + ((header & 0x04) ? 2 : 1);
    if (content > b.size()) return {};
    // Without a size field the OBU takes the rest of the buffer, so it is the last one. With one,
    // 12 00 parses as type 2, offset 0, size 2.
    std::size_t end = b.size();
    if (obu.has_size_field) {
      auto size = read_leb128(b, content);
      if (!size || *size > b.size() - content) return {};
      end = content + static_cast<std::size_t>(*size);
    }
    obu.size = end - at;
    obus.push_back(obu);
    at = end;
  }
  return obus;
}

bool has_av1_obus(std::span<const uint8_t> bytes) { return !parse_av1_obus(bytes).empty(); }

std::vector<uint8_t> normalize_av1_payload(std::vector<uint8_t> bytes) {
  if (bytes.size() >= 12) {
    constexpr uint8_t kIvf[4] = {'D', 'K', 'I', 'F'};
    if (bytes.size() >= 32 && std::equal(std::begin(kIvf), std::end(kIvf), bytes.begin())) {
      bytes.erase(bytes.begin(), bytes.begin() + 32);
    }
    // Checked again because removing the 32-byte file header may leave fewer than 12 bytes.
    if (bytes.size() >= 12) {
      const uint32_t n = little_endian32(bytes);
      // The frame header goes only if its length covers all that follows, so a 112-byte buffer
      // needs n = 100. Widening to 64 bits keeps n + 12 from wrapping.
      if (n != 0 && static_cast<uint64_t>(n) + 12 == bytes.size() &&
          has_av1_obus(std::span(bytes).subspan(12))) {
        bytes.erase(bytes.begin(), bytes.begin() + 12);
      }
    }
  }
  if (!bytes.empty()) {
    if (auto joined = convert_annexb_av1(bytes); joined && has_av1_obus(*joined)) {
      bytes = std::move(*joined);
    }
  }
  // Bytes that do not parse give no OBUs, so the result below is empty.
  const auto obus = parse_av1_obus(bytes);
  std::vector<Av1Obu> kept;
  for (const auto& obu : obus) {
    if (obu.type != kAv1TemporalDelimiter && obu.type != kAv1TileList && obu.type != kAv1Padding) {
      kept.push_back(obu);
    }
  }
  bool contiguous = true;
  std::size_t expected = 0;
  for (const auto& obu : kept) {
    contiguous = contiguous && obu.offset == expected;
    expected = obu.offset + obu.size;
  }
  // Nothing was dropped, so the copy is skipped. A leading two-byte delimiter puts the first kept
  // OBU at offset 2 instead of 0, and dropped trailing padding leaves `expected` short of the
  // size.
  if (contiguous && expected == bytes.size()) return bytes;
  std::vector<uint8_t> rebuilt;
  for (const auto& obu : kept) {
    rebuilt.insert(rebuilt.end(), bytes.begin() + obu.offset,
                   bytes.begin() + obu.offset + obu.size);
  }
  return rebuilt;
}

std::vector<uint8_t> extract_av1_sequence_header(std::span<const uint8_t> bytes) {
  for (const auto& obu : parse_av1_obus(bytes)) {
    if (obu.type == kAv1SequenceHeader) {
      return {bytes.begin() + obu.offset, bytes.begin() + obu.offset + obu.size};
    }
  }
  return {};
}

std::vector<uint8_t> prepend_av1_sequence_header(std::vector<uint8_t> bytes,
                                                 std::span<const uint8_t> header) {
  if (!extract_av1_sequence_header(bytes).empty()) return bytes;
  std::vector<uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace brenthal
