/*
 * Builds, parses, attaches and removes the trailer that carries a frame's metadata.
 * build_trailer_payload makes the bytes, and append_trailer puts them at the end of the frame or,
 * for AV1, has them wrapped in an OBU and inserted. On the way back strip_trailer or
 * extract_trailer_obu finds the candidate bytes, and parse_trailer_payload decides whether they
 * really are a trailer. The length byte counts the whole trailer, which limits it to 255 bytes.
 */
#include "brenthal/src/crypto/packet_trailer_format.h"

#include <cstddef>

#include "rtc_base/logging.h"

namespace brenthal {
namespace {

constexpr uint8_t kMagic[4] = {'L', 'K', 'T', 'S'};
constexpr std::size_t kMaxTrailer = 255;
// 255 less 5 for the length byte and magic and 2 for the user data's own tag and length.
constexpr std::size_t kMaxUserData = 248;
constexpr uint8_t kTimestampTag = 1;
constexpr uint8_t kFrameIdTag = 2;
constexpr uint8_t kUserDataTag = 3;

// The minimum of 5 also covers the length byte before the magic, which the callers read next.
bool ends_in_magic(std::span<const uint8_t> b) {
  return b.size() >= 5 && b[b.size() - 4] == kMagic[0] && b[b.size() - 3] == kMagic[1] &&
         b[b.size() - 2] == kMagic[2] && b[b.size() - 1] == kMagic[3];
}

// Writes the lowest `bytes` bytes, highest first: the value 8 in one byte becomes 0xF7.
void put_inverted(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<uint8_t>(~(value >> (8 * i))));
  }
}

uint64_t read_inverted(std::span<const uint8_t> b) {
  uint64_t value = 0;
  for (uint8_t byte : b) value = value << 8 | static_cast<uint8_t>(~byte);
  return value;
}

// One OBU of an AV1 frame, as the walks read it.
struct Obu {
  std::size_t start = 0;
  std::size_t payload = 0;  // where its payload begins
  std::size_t end = 0;
  uint8_t type = 0;
  bool sized = false;
};

// LEB128 of at most 8 bytes from `at`; nothing when longer or past `end`.
std::optional<uint64_t> read_leb128(std::span<const uint8_t> b, std::size_t& at, std::size_t end) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (at >= end) return std::nullopt;
    const uint8_t byte = b[at++];
    value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

// The OBU at `at`, or nothing when it is malformed.
std::optional<Obu> read_obu(std::span<const uint8_t> b, std::size_t at) {
  Obu obu;
  obu.start = at;
  const uint8_t header = b[at++];
  // The top bit of an OBU header must be zero.
  if (header & 0x80) return std::nullopt;
  // The extension flag means one more header byte, skipped here.
  if (header & 0x04) {
    if (at >= b.size()) return std::nullopt;
    ++at;
  }
  // For the header 0x2A this gives type 5, and the size bit is set.
  obu.type = static_cast<uint8_t>((header & 0x78) >> 3);
  obu.sized = header & 0x02;
  if (obu.sized) {
    auto size = read_leb128(b, at, b.size());
    // Compared by subtraction, since adding a huge size to `at` could wrap round. `at` is at most
    // b.size() here.
    if (!size || *size > b.size() - at) return std::nullopt;
    obu.payload = at;
    obu.end = at + static_cast<std::size_t>(*size);
  } else {
    obu.payload = at;
    // Without a size field the OBU takes up the rest of the data.
    obu.end = b.size();
  }
  return obu;
}

}  // namespace

std::vector<uint8_t> build_trailer_payload(uint64_t user_timestamp, uint32_t frame_id,
                                           std::span<const uint8_t> user_data) {
  // A timestamp element costs 10 bytes and a frame id 6, so with both present user data may have
  // 248 - 16 = 232 bytes, and the trailer is then exactly 255 bytes long.
  const std::size_t budget =
      kMaxUserData - (user_timestamp != 0 ? 10 : 0) - (frame_id != 0 ? 6 : 0);
  const bool with_data = !user_data.empty() && user_data.size() <= budget;
  if (!user_data.empty() && !with_data) {
    RTC_LOG(LS_WARNING) << "BuildTrailerPayload dropping user_data: " << user_data.size()
                        << " bytes exceeds remaining trailer budget (" << budget << " bytes)";
  }
  if (user_timestamp == 0 && frame_id == 0 && !with_data) return {};
  const std::size_t length = (user_timestamp != 0 ? 10 : 0) + (frame_id != 0 ? 6 : 0) +
                             (with_data ? user_data.size() + 2 : 0) + 5;
  std::vector<uint8_t> out;
  out.reserve(length);
  if (user_timestamp != 0) {
    put_inverted(out, kTimestampTag, 1);
    put_inverted(out, 8, 1);
    put_inverted(out, user_timestamp, 8);
  }
  if (frame_id != 0) {
    put_inverted(out, kFrameIdTag, 1);
    put_inverted(out, 4, 1);
    put_inverted(out, frame_id, 4);
  }
  if (with_data) {
    put_inverted(out, kUserDataTag, 1);
    put_inverted(out, user_data.size(), 1);
    for (uint8_t byte : user_data) out.push_back(static_cast<uint8_t>(~byte));
  }
  put_inverted(out, length, 1);
  out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
  return out;
}

std::optional<FrameMetadata> parse_trailer_payload(std::span<const uint8_t> s) {
  if (!ends_in_magic(s)) return std::nullopt;
  const std::size_t n = s.size();
  // A trailer with only a timestamp is 10 + 5 = 15 bytes long and stores 0xF0 here.
  const std::size_t length = static_cast<uint8_t>(~s[n - 5]);
  if (length != n || length < 5) return std::nullopt;
  const std::size_t area = length - 5;
  if (area < 2) return std::nullopt;
  FrameMetadata found;
  bool any = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t len = static_cast<uint8_t>(~s[pos + 1]);
    const std::size_t end = pos + len + 2;
    // An element that runs past the area ends the walk; those already read are kept.
    if (end > area) break;
    const uint8_t tag = s[pos];
    const uint8_t stored_len = s[pos + 1];
    // Compared in inverted form: 0xFE and 0xF7 are tag 1 and length 8, 0xFD and 0xFB tag 2 and
    // length 4, 0xFC tag 3. Unknown tags and numbers of another length are skipped.
    if (tag == 0xFE && stored_len == 0xF7) {
      found.user_timestamp = read_inverted(s.subspan(pos + 2, 8));
      any = true;
    } else if (tag == 0xFD && stored_len == 0xFB) {
      found.frame_id = static_cast<uint32_t>(read_inverted(s.subspan(pos + 2, 4)));
      any = true;
    } else if (tag == 0xFC) {
      // If user data occurs twice, the last one counts.
      found.user_data.clear();
      for (uint8_t byte : s.subspan(pos + 2, len)) {
        found.user_data.push_back(static_cast<uint8_t>(~byte));
      }
      any = true;
    }
    pos = end;
    // The next turn reads a tag and a length, so at least two bytes must be left.
    if (end + 2 > area) break;
  }
  if (!any) return std::nullopt;
  return found;
}

std::vector<uint8_t> append_trailer(std::span<const uint8_t> frame,
                                    std::span<const uint8_t> trailer, bool av1) {
  if (trailer.empty()) return {frame.begin(), frame.end()};
  if (av1) return insert_trailer_obu(frame, trailer);
  std::vector<uint8_t> out(frame.begin(), frame.end());
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

std::optional<StrippedFrame> strip_trailer(std::span<const uint8_t> b) {
  if (!ends_in_magic(b)) return std::nullopt;
  const std::size_t length = static_cast<uint8_t>(~b[b.size() - 5]);
  if (length < 5 || length > b.size()) return std::nullopt;
  // Video data may end in the magic by chance, so the bytes are cut off only if they also parse as
  // a trailer.
  auto metadata = parse_trailer_payload(b.last(length));
  if (!metadata) return std::nullopt;
  return StrippedFrame{std::move(*metadata), {b.begin(), b.end() - length}};
}

std::vector<uint8_t> wrap_trailer_in_obu(std::span<const uint8_t> trailer) {
  std::vector<uint8_t> out{0x2A};
  // The size includes the metadata type byte: a 200-byte trailer gives 201, written as 0xC9 0x01.
  uint64_t size = trailer.size() + 1;
  do {
    uint8_t byte = size & 0x7f;
    size >>= 7;
    if (size) byte |= 0x80;
    out.push_back(byte);
  } while (size);
  out.push_back(0x1F);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

std::vector<uint8_t> insert_trailer_obu(std::span<const uint8_t> b,
                                        std::span<const uint8_t> trailer) {
  const auto obu = wrap_trailer_in_obu(trailer);
  std::size_t insert_at = 0;
  std::size_t at = 0;
  while (at < b.size()) {
    auto read = read_obu(b, at);
    if (!read) {
      // With malformed OBUs no inner boundary can be relied on, so the trailer goes in front.
      insert_at = 0;
      break;
    }
    if (read->type == 2) {  // temporal delimiter
      at = read->end;
      continue;
    }
    if (read->type == 1) {  // sequence header
      insert_at = read->end;
      // An unsized sequence header reaches the end of the frame, so nothing follows it.
      if (!read->sized) break;
      at = read->end;
      continue;
    }
    break;
  }
  std::vector<uint8_t> out(b.begin(), b.begin() + insert_at);
  out.insert(out.end(), obu.begin(), obu.end());
  out.insert(out.end(), b.begin() + insert_at, b.end());
  return out;
}

std::optional<StrippedFrame> extract_trailer_obu(std::span<const uint8_t> b) {
  if (b.empty()) return std::nullopt;
  std::size_t at = 0;
  while (at < b.size()) {
    auto obu = read_obu(b, at);
    if (!obu) return std::nullopt;
    if (obu->type == 5) {
      std::size_t payload = obu->payload;
      auto kind = read_leb128(b, payload, obu->end);
      if (kind && *kind == 31) {
        // A type 31 OBU that does not parse as a trailer is left in place and the search goes on.
        if (auto metadata = parse_trailer_payload(b.subspan(payload, obu->end - payload))) {
          std::vector<uint8_t> frame(b.begin(), b.begin() + obu->start);
          frame.insert(frame.end(), b.begin() + obu->end, b.end());
          return StrippedFrame{std::move(*metadata), std::move(frame)};
        }
      }
    }
    // The end lies past the header byte at least, so the walk always moves forward.
    at = obu->end;
  }
  return std::nullopt;
}

}  // namespace brenthal
