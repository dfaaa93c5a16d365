// The packet trailer's wire format: golden bytes, the user-data budget, malformed trailers,
// and the AV1 metadata OBU that carries it.

#include "brenthal/src/crypto/packet_trailer_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace brenthal {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the four closing bytes that mark a trailer. They stand on the wire exactly as written
// here, unlike the fields before them.
Bytes with_magic(Bytes b) {
  b.insert(b.end(), {0x4C, 0x4B, 0x54, 0x53});
  return b;
}

TEST(PacketTrailerFormat, GoldenTrailers) {
  struct Case {
    const char* name;
    uint64_t timestamp;
    uint32_t frame_id;
    Bytes data;
    Bytes wire;
  };
  // A zero number or empty data means that the field is left out, and with none set there is no
  // trailer at all. Fields are sent with their bits inverted, high byte first: the timestamp's
  // leading 0x01 becomes 0xFE. The byte before the magic is the inverted total length, so 0xF0
  // means 15: 2 + 8 for the timestamp, 1 for the length byte itself and 4 for the magic.
  const Case cases[] = {
      {"nothing", 0, 0, {}, {}},
      {"timestamp_only",
       0x0102030405060708,
       0,
       {},
       with_magic({0xFE, 0xF7, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF0})},
      {"frame_id_only", 0, 1, {}, with_magic({0xFD, 0xFB, 0xFF, 0xFF, 0xFF, 0xFE, 0xF4})},
      {"data_only", 0, 0, {0x00, 0x10}, with_magic({0xFC, 0xFD, 0xFF, 0xEF, 0xF6})},
  };
  for (const auto& c : cases) {
    const Bytes wire = build_trailer_payload(c.timestamp, c.frame_id, c.data);
    EXPECT_EQ(wire, c.wire) << c.name;
    // An empty result means nothing is to be sent, so there is nothing to parse back.
    if (wire.empty()) continue;
    const auto back = parse_trailer_payload(wire);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(*back, (FrameMetadata{c.timestamp, c.frame_id, 0, c.data})) << c.name;
  }
}

TEST(PacketTrailerFormat, UserDataBudgetFillsTheLengthByte) {
  struct Case {
    const char* name;
    uint64_t timestamp;
    uint32_t frame_id;
    std::size_t data;
    std::size_t length;  // L; 0 when nothing is sent
    bool data_sent;
  };
  // The total may not pass 255. The timestamp costs 10 bytes, the frame id 6, the data 2 plus its
  // size, and the ending 5. With both numbers, 232 bytes of data give 10 + 6 + 234 + 5 = 255. One
  // byte more does not fit, so the data is dropped whole, not cut, and 21 bytes remain.
  const Case cases[] = {
      {"both_numbers_232", 7, 9, 232, 255, true}, {"both_numbers_233", 7, 9, 233, 21, false},
      {"no_numbers_248", 0, 0, 248, 255, true},   {"no_numbers_249", 0, 0, 249, 0, false},
      {"no_timestamp_242", 0, 9, 242, 255, true}, {"no_frame_id_238", 7, 0, 238, 255, true},
  };
  for (const auto& c : cases) {
    const Bytes data(c.data, 0xA5);
    const Bytes wire = build_trailer_payload(c.timestamp, c.frame_id, data);
    EXPECT_EQ(wire.size(), c.length) << c.name;
    if (wire.empty()) continue;
    // The length byte sits just before the four magic bytes and counts itself and them. At the
    // full 255 it is 0x00.
    EXPECT_EQ(wire[wire.size() - 5], static_cast<uint8_t>(0xFF - c.length)) << c.name;
    const auto back = parse_trailer_payload(wire);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->user_data.size(), c.data_sent ? c.data : 0) << c.name;
  }
}

TEST(PacketTrailerFormat, FramesWithoutAGoodTrailerPassUnchanged) {
  // Eight bytes of payload, short enough for a claimed length of 255 to reach past the start of
  // the buffer.
  const Bytes frame{1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes good = build_trailer_payload(0, 1, {});
  auto with = frame;
  with.insert(with.end(), good.begin(), good.end());
  auto stripped = strip_trailer(with);
  ASSERT_TRUE(stripped);
  EXPECT_EQ(stripped->frame, frame);
  EXPECT_EQ(stripped->metadata.frame_id, 1u);

  struct Case {
    const char* name;
    Bytes tail;
  };
  // The length is 0xFF minus the byte before the magic. 0xFB gives 4, less than the 5 bytes that
  // the ending alone takes; 0x00 gives 255, while frame and tail together have 13. A timestamp
  // must be 8 bytes long, so one of 4 is not taken as a value.
  const Case cases[] = {
      {"no_magic", {0xFD, 0xFB, 0xFF, 0xFF, 0xFF, 0xFE, 0xF4, 0x4C, 0x4B, 0x54, 0x54}},
      {"length_below_five", with_magic({0xFD, 0xFB, 0xFF, 0xFF, 0xFF, 0xFE, 0xFB})},  // L = 4
      {"length_past_the_frame", with_magic({0x00})},                                  // L = 255
      {"only_unknown_tags", with_magic({0xF0, 0xFE, 0x01, 0xF5})},
      {"timestamp_tag_with_length_four",
       with_magic({0xFE, 0xFB, 0xFF, 0xFF, 0xFF, 0xFE, 0xF4})},  // skipped, nothing found
  };
  for (const auto& c : cases) {
    auto bytes = frame;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    // A refusal returns nothing instead of a copy of the frame, so the caller keeps using its own
    // bytes.
    EXPECT_FALSE(strip_trailer(bytes)) << c.name;
    EXPECT_FALSE(parse_trailer_payload(c.tail)) << c.name;
  }
}

TEST(PacketTrailerFormat, Av1TrailerTravelsInAMetadataObu) {
  const Bytes trailer = build_trailer_payload(0, 1, {});
  // The second byte is the OBU's size, 0x0C or 12: one metadata type byte, 0x1F, and the 11 bytes
  // of the trailer.
  EXPECT_EQ(wrap_trailer_in_obu(trailer), (Bytes{0x2A, 0x0C, 0x1F, 0xFD, 0xFB, 0xFF, 0xFF, 0xFF,
                                                 0xFE, 0xF4, 0x4C, 0x4B, 0x54, 0x53}));
  const Bytes longest = build_trailer_payload(1, 2, Bytes(232, 1));
  ASSERT_EQ(longest.size(), 255u);
  const Bytes obu = wrap_trailer_in_obu(longest);
  // The type byte brings 255 to 256, which needs nine bits. LEB128 sends the low seven first, here
  // 0 with the continuation bit set, then the remaining 2.
  EXPECT_EQ(obu[1], 0x80);  // size 256 as LEB128
  EXPECT_EQ(obu[2], 0x02);

  const Bytes delimiter{0x12, 0x00};                    // temporal delimiter, size 0
  const Bytes sequence{0x0A, 0x02, 0xAA, 0xBB};         // sequence header, 2 bytes
  const Bytes frame_obu{0x32, 0x03, 0x01, 0x02, 0x03};  // frame, 3 bytes
  auto concat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes trailer_obu = wrap_trailer_in_obu(trailer);
  struct Case {
    const char* name;
    Bytes frame;
    Bytes expected;
  };
  // The trailer OBU goes right after a sequence header that follows the delimiter; otherwise it
  // goes in front of everything, even the delimiter. Bytes that cannot be read as OBUs are kept
  // and get the trailer in front too.
  const Case cases[] = {
      {"key_frame", concat({delimiter, sequence, frame_obu}),
       concat({delimiter, sequence, trailer_obu, frame_obu})},
      {"frame_first", frame_obu, concat({trailer_obu, frame_obu})},
      {"delimiter_without_sequence", concat({delimiter, frame_obu}),
       concat({trailer_obu, delimiter, frame_obu})},
      {"malformed", Bytes{0x80, 0x01}, concat({trailer_obu, Bytes{0x80, 0x01}})},
  };
  for (const auto& c : cases) {
    const Bytes sent = append_trailer(c.frame, trailer, /*av1=*/true);
    EXPECT_EQ(sent, c.expected) << c.name;
    // The malformed input is checked for sending alone; extraction has to walk the OBUs, and these
    // bytes do not form any.
    if (std::string(c.name) == "malformed") continue;
    auto received = extract_trailer_obu(sent);
    ASSERT_TRUE(received) << c.name;
    EXPECT_EQ(received->frame, c.frame) << c.name;  // the other OBUs byte for byte
    EXPECT_EQ(received->metadata.frame_id, 1u) << c.name;
  }
  // Without a trailer OBU, or with no bytes at all, the result is empty rather than an unchanged
  // frame.
  EXPECT_FALSE(extract_trailer_obu(concat({delimiter, sequence, frame_obu})));
  EXPECT_FALSE(extract_trailer_obu(Bytes{}));
}

}  // namespace
}  // namespace brenthal
