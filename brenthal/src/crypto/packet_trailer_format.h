// The packet trailer's bytes: a few values of the sender's (a 64-bit user timestamp, a 32-bit
// frame id, up to 248 bytes of user data) carried at the end of each encoded video frame, or,
// for AV1, inside one metadata OBU of the frame.
//
// Layout, every byte but the magic inverted (XOR 0xFF): optional elements tag 1 (8-byte
// big-endian timestamp), tag 2 (4-byte big-endian frame id), tag 3 (user data), each as tag,
// length, value; then the total length L of the trailer (elements, this byte and the magic);
// then "LKTS". Every peer that sends or reads trailers must produce and accept exactly these
// bytes. Pure functions: any thread.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brenthal {

// One frame's values; absent numbers are 0, absent user data is empty.
struct FrameMetadata {
  uint64_t user_timestamp = 0;
  uint32_t frame_id = 0;
  uint32_t ssrc = 0;  // receive side: the SSRC the trailer came with; send side: 0
  std::vector<uint8_t> user_data;
  friend bool operator==(const FrameMetadata&, const FrameMetadata&) = default;
};

// The trailer for these values; empty when there is nothing to send. User data longer than
// what is left of the 255-byte trailer is left out (with a warning); the numbers still go.
[[nodiscard]] std::vector<uint8_t> build_trailer_payload(uint64_t user_timestamp, uint32_t frame_id,
                                                         std::span<const uint8_t> user_data);

// The values of exactly one trailer (`bytes` is the whole trailer), or nothing when it is not
// one or holds no known element.
[[nodiscard]] std::optional<FrameMetadata> parse_trailer_payload(std::span<const uint8_t> bytes);

// The frame with the trailer: appended, or for AV1 inserted as a metadata OBU after the
// leading temporal delimiter and sequence header. An empty trailer changes nothing.
[[nodiscard]] std::vector<uint8_t> append_trailer(std::span<const uint8_t> frame,
                                                  std::span<const uint8_t> trailer, bool av1);

// A received frame with its trailer taken off, and the trailer's values.
struct StrippedFrame {
  FrameMetadata metadata;
  std::vector<uint8_t> frame;
};
// Non-AV1 frames: the trailer at the end. Nothing when there is none.
[[nodiscard]] std::optional<StrippedFrame> strip_trailer(std::span<const uint8_t> frame);
// AV1 frames: the first metadata OBU of type 31 that holds one trailer. Nothing when there is
// none or the OBUs are malformed.
[[nodiscard]] std::optional<StrippedFrame> extract_trailer_obu(std::span<const uint8_t> frame);

// The trailer as one AV1 metadata OBU (header 0x2A, LEB128 size, metadata type 31, trailer).
[[nodiscard]] std::vector<uint8_t> wrap_trailer_in_obu(std::span<const uint8_t> trailer);
// `frame` with `trailer` inserted as its OBU.
[[nodiscard]] std::vector<uint8_t> insert_trailer_obu(std::span<const uint8_t> frame,
                                                      std::span<const uint8_t> trailer);

}  // namespace brenthal
