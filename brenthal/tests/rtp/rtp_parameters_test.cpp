// Conversions of the RTP records to and from libwebrtc's, and their round trip through a sender.

#include <gtest/gtest.h>

#include "brenthal/src/rtp/rtp_parameters_native.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/testing/loopback_harness.h"

namespace brenthal {
namespace {

TEST(RtpConversion, CodecCapabilityToLibwebrtc) {
  RtpCodecCapabilityRecord record;
  // The MIME type is not read in this direction; the name and kind alone determine the codec, as
  // the checks below show.
  record.mime_type = "ignored/IGNORED";
  // The explicit length of 8 keeps the NUL and the tail in the string. The conversion must then
  // cut the name to its first three characters.
  record.name = std::string("VP8\0tail", 8);
  record.kind = 1;
  record.has_clock_rate = false;
  record.clock_rate = 90000;  // not flagged: stays unset
  record.has_preferred_payload_type = true;
  record.preferred_payload_type = 96;
  // The second entry carries a message type without its flag, so the value 2 must not reach
  // libwebrtc.
  record.rtcp_feedback = {{.type = 2, .has_message_type = true, .message_type = 1},
                          {.type = 4, .has_message_type = false, .message_type = 2}};
  record.parameters = {{"apt", "96"}, {"apt", "97"}, {std::string("k\0ey", 4), "v"}};

  auto native = to_native(record);
  EXPECT_EQ(native.name, "VP8");
  EXPECT_EQ(native.kind, cricket::MEDIA_TYPE_VIDEO);
  EXPECT_FALSE(native.clock_rate.has_value());
  EXPECT_EQ(native.preferred_payload_type, 96);
  EXPECT_FALSE(native.num_channels.has_value());
  ASSERT_EQ(native.rtcp_feedback.size(), 2u);
  EXPECT_EQ(native.rtcp_feedback[0].type, webrtc::RtcpFeedbackType::NACK);
  EXPECT_EQ(native.rtcp_feedback[0].message_type, webrtc::RtcpFeedbackMessageType::PLI);
  EXPECT_FALSE(native.rtcp_feedback[1].message_type.has_value());
  EXPECT_EQ(native.parameters.at("apt"), "96");  // a repeated key keeps its first value
  EXPECT_EQ(native.parameters.count(std::string("k\0ey", 4)), 1u);  // parameter keys stay whole
  EXPECT_TRUE(native.scalability_modes.empty());
}

TEST(RtpConversion, CodecCapabilityFromLibwebrtcSortsParameters) {
  webrtc::RtpCodecCapability codec;
  codec.name = "opus";
  codec.kind = cricket::MEDIA_TYPE_AUDIO;
  codec.clock_rate = 48000;
  codec.num_channels = 2;
  // The parameters are given out of key order; the record must list them sorted by key, which lets
  // whole records be compared.
  codec.parameters = {{"useinbandfec", "1"}, {"minptime", "10"}, {"a", "x"}};
  auto record = from_native(codec);
  // The MIME type is put together from the kind and the name.
  EXPECT_EQ(record.mime_type, "audio/opus");
  EXPECT_TRUE(record.has_clock_rate);
  EXPECT_EQ(record.clock_rate, 48000);
  EXPECT_FALSE(record.has_preferred_payload_type);
  EXPECT_TRUE(record.has_channels);
  EXPECT_EQ(record.parameters,
            (std::vector<KeyValue>{{"a", "x"}, {"minptime", "10"}, {"useinbandfec", "1"}}));
  // The round trip is exact although the MIME type is not read on the way out, because it is
  // rebuilt from the kind and name on the way back.
  EXPECT_EQ(from_native(to_native(record)), record);
}

TEST(RtpConversion, EncodingsCarryOnlyFlaggedValuesAndCutTextsAtNul) {
  RtpEncodingParametersRecord record;
  record.has_ssrc = true;
  record.ssrc = 1234;
  record.bitrate_priority = 2.0;
  record.network_priority = 3;
  record.has_max_bitrate_bps = true;
  record.max_bitrate_bps = 500000;
  // The 7 must vanish: it is unset in the native form, and the flag is still false after
  // converting back.
  record.min_bitrate_bps = 7;  // not flagged
  record.has_max_framerate = true;
  record.max_framerate = 15;
  record.has_scale_resolution_down_by = true;
  record.scale_resolution_down_by = 2;
  record.has_scalability_mode = false;
  record.scalability_mode = "L1T3";
  record.active = false;
  // Three bytes, of which only the part before the NUL survives, so the rid becomes "f".
  record.rid = std::string("f\0x", 3);
  record.adaptive_ptime = true;

  auto native = to_native(record);
  EXPECT_EQ(native.ssrc, 1234u);
  EXPECT_EQ(native.network_priority, webrtc::Priority::kHigh);
  EXPECT_EQ(native.max_bitrate_bps, 500000);
  EXPECT_FALSE(native.min_bitrate_bps.has_value());
  EXPECT_FALSE(native.num_temporal_layers.has_value());
  EXPECT_FALSE(native.scalability_mode.has_value());
  EXPECT_EQ(native.rid, "f");
  EXPECT_FALSE(native.active);

  native.requested_resolution = webrtc::Resolution{640, 360};  // not carried back
  auto back = from_native(native);
  EXPECT_EQ(back.rid, "f");
  EXPECT_FALSE(back.has_min_bitrate_bps);
  EXPECT_EQ(back.max_framerate, 15);
  // The record has no place for this resolution, so a second trip to the native form comes out
  // without it.
  EXPECT_EQ(to_native(back).requested_resolution, absl::nullopt);
}

TEST(RtpConversion, ParametersRoundTripInOrder) {
  RtpParametersRecord record;
  record.transaction_id = "tx";
  // The mid is cut at the NUL like the rid, so "0" is all that comes back.
  record.mid = std::string("0\0junk", 6);
  record.codecs.push_back({.mime_type = "",
                           .name = "VP8",
                           .kind = 1,
                           .payload_type = 96,
                           .has_clock_rate = true,
                           .clock_rate = 90000,
                           .has_channels = false,
                           .channels = 0,
                           .rtcp_feedback = {},
                           .parameters = {{"x", "1"}}});
  record.header_extensions = {{"urn:a", 1, false}, {"urn:b", 2, true}};
  // Only the second encoding gets a rid, so a swap of the two would show up in the comparison of
  // the whole record.
  record.encodings.resize(2);
  record.encodings[1].rid = "h";
  record.has_rtcp_ssrc = true;
  record.rtcp_ssrc = 77;
  record.rtcp_cname = "cname";
  record.rtcp_reduced_size = true;
  record.has_degradation_preference = true;
  record.degradation_preference = 2;

  auto native = to_native(record);
  EXPECT_EQ(native.mid, "0");
  EXPECT_EQ(native.degradation_preference, webrtc::DegradationPreference::MAINTAIN_RESOLUTION);
  auto back = from_native(native);
  // Two fields legitimately differ after the trip: the mid was cut at its NUL, and the empty MIME
  // type was filled in from kind and name. The expected record is adjusted for these, and
  // everything else must match as it was, including the order of the lists.
  record.mid = "0";
  record.codecs[0].mime_type = "video/VP8";
  EXPECT_EQ(back, record);

  RtpTransceiverInitRecord init{.direction = 1,
                                .stream_ids = {std::string("s\0t", 3)},
                                .send_encodings = {record.encodings[1]}};
  auto native_init = to_native(init);
  EXPECT_EQ(native_init.direction, webrtc::RtpTransceiverDirection::kSendOnly);
  // Three bytes are the letter s, the NUL and the letter t, so nothing was cut, unlike the rid and
  // mid.
  EXPECT_EQ(native_init.stream_ids[0].size(), 3u);  // stream ids are copied whole
  EXPECT_EQ(native_init.send_encodings[0].rid, "h");
}

TEST(RtpSender, ParametersReadAndWrittenBackUnchangedAreAccepted) {
  testing::LoopbackPair loop;
  auto transceiver = loop.a->add_transceiver_for_media(
      MediaType::Video, {.direction = 1, .stream_ids = {"s"}, .send_encodings = {}});
  ASSERT_TRUE(transceiver.has_value());
  // The codecs checked below are those agreed on, so the parameters are read only after the
  // negotiation.
  ASSERT_TRUE(loop.negotiate());
  auto sender = (*transceiver)->sender();
  auto parameters = sender->get_parameters();
  EXPECT_FALSE(parameters.codecs.empty());
  ASSERT_EQ(parameters.encodings.size(), 1u);
  EXPECT_TRUE(sender->set_parameters(parameters).has_value());

  // The parameters are read afresh before each write, because libwebrtc ties a write to the
  // transaction id of the latest read and accepts that id only once.
  parameters = sender->get_parameters();
  // Flag and value have to be set together, since the conversion drops a value whose flag is
  // false.
  parameters.encodings[0].has_max_bitrate_bps = true;
  parameters.encodings[0].max_bitrate_bps = 300000;
  ASSERT_TRUE(sender->set_parameters(parameters).has_value());
  EXPECT_EQ(sender->get_parameters().encodings[0].max_bitrate_bps, 300000);

  // Removing the encodings is refused, and the sender keeps what it had.
  parameters = sender->get_parameters();
  // An empty list changes the number of encodings from one to none, which a sender does not allow
  // after its creation.
  parameters.encodings.clear();
  auto refused = sender->set_parameters(parameters);
  ASSERT_FALSE(refused.has_value());
  // The refusal arrives as text in the fixed-header layout, so it must be readable by the decoder
  // for that layout.
  EXPECT_TRUE(decode_rtc_error(refused.error()).has_value());
  EXPECT_EQ(sender->get_parameters().encodings.size(), 1u);

  // The stream id given at creation belongs to the sending direction and must not appear on this
  // side's own receiver.
  EXPECT_TRUE((*transceiver)->receiver()->streams().empty());
}

}  // namespace
}  // namespace brenthal
