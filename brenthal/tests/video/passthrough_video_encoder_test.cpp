// Pre-encoded video: the pass-through encoder's sync rules, errors, rate hand-back and AV1
// repairs; the factory's answers; the guard in front of real encoders; and the source's
// numbering of pre-encoded frames.

#include "brenthal/src/video/passthrough_video_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/video/video_frame.h"
#include "api/video_codecs/video_codec.h"
#include "brenthal/src/source/video_track_source.h"
#include "brenthal/src/video/av1_obus.h"
#include "brenthal/src/video/encoded_video_frame_buffer_native.h"
#include "brenthal/src/video/video_encoder_factory.h"
#include "brenthal/src/video/video_frame.h"
#include "modules/video_coding/include/video_codec_interface.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace brenthal {
namespace {

using Bytes = std::vector<uint8_t>;

// Keeps what the encoder sends, and can be told to report a failed send. A unit is recorded even
// when the send is reported as failed, so `sent` counts attempts.
class Recorder final : public webrtc::EncodedImageCallback {
 public:
  Result OnEncodedImage(const webrtc::EncodedImage& image,
                        const webrtc::CodecSpecificInfo* info) override {
    // Copied, because the image belongs to the encoder and need not last beyond the call.
    sent.emplace_back(image.data(), image.data() + image.size());
    keys.push_back(image._frameType == webrtc::VideoFrameType::kVideoFrameKey);
    // The codec details are optional, so `codecs` can be shorter than `sent`.
    if (info) codecs.push_back(info->codecType);
    return Result(fail ? Result::ERROR_SEND_FAILED : Result::OK);
  }
  void OnDroppedFrame(DropReason) override { ++dropped; }

  std::vector<Bytes> sent;
  std::vector<bool> keys;
  std::vector<webrtc::VideoCodecType> codecs;
  int dropped = 0;
  bool fail = false;
};

// By default a VP8 delta frame, number 0 of source 1, with two bytes of data; a test names only
// the fields that differ.
struct Unit {
  EncodedCodec codec = EncodedCodec::VP8;
  bool key = false;
  uint64_t source = 1;
  uint64_t number = 0;
  Bytes data{0xAA, 0xBB};
};

class Passthrough : public ::testing::Test {
 protected:
  // InitEncode comes first and the callback after it, so that each test starts with an encoder
  // ready to send.
  void open(const std::string& codec_name, webrtc::VideoCodecType type) {
    encoder_ = factory_.CreateVideoEncoder(webrtc::SdpVideoFormat(codec_name));
    ASSERT_TRUE(encoder_);
    webrtc::VideoCodec settings;
    settings.codecType = type;
    const webrtc::VideoEncoder::Settings options(webrtc::VideoEncoder::Capabilities(false), 1,
                                                 1200);
    ASSERT_EQ(encoder_->InitEncode(&settings, options), WEBRTC_VIDEO_CODEC_OK);
    encoder_->RegisterEncodeCompleteCallback(&out_);
  }

  // Wraps a unit in a video frame as a source would. Each buffer carries the same key_request_ and
  // rates_, through which the encoder answers the producer: the first asks for a key frame, the
  // second hands back the target rates.
  int encode(const Unit& u, std::vector<webrtc::VideoFrameType> types = {}) {
    auto buffer = new_encoded_video_frame_buffer(
        {u.codec, u.key ? EncodedFrameKind::Key : EncodedFrameKind::Delta, 64, 48, u.data,
         key_request_, rates_});
    // The sync rules compare the source and number stamped here. Stamping by hand lets a test skip
    // numbers or switch sources.
    EncodedVideoFrameBuffer::from(buffer.native())->stamp(u.source, u.number);
    auto frame =
        webrtc::VideoFrame::Builder()
            .set_video_frame_buffer(rtc::scoped_refptr<webrtc::VideoFrameBuffer>(buffer.native()))
            .set_timestamp_rtp(90 * (u.number + 1))
            .build();
    // Without frame types the encoder gets a null pointer, which means that libwebrtc makes no
    // request of its own.
    return encoder_->Encode(frame, types.empty() ? nullptr : &types);
  }

  PassthroughVideoEncoderFactory factory_;
  std::unique_ptr<webrtc::VideoEncoder> encoder_;
  Recorder out_;
  std::shared_ptr<std::atomic<bool>> key_request_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<EncodedRateControlState> rates_ = std::make_shared<EncodedRateControlState>();
};

TEST_F(Passthrough, SendsDeltaFramesOnlyWhileInSyncSinceAKeyFrame) {
  open("VP8", webrtc::kVideoCodecVP8);
  struct Step {
    const char* name;
    Unit unit;
    bool sent;
  };
  // A delta frame goes out only if it directly follows the last one sent from the same source.
  // After 8 comes 10, so 10 is dropped, and 11 too, though it follows 10; the key frame 13
  // restores sync. Number 14 of source 1 would follow 13, but the key frame of source 2 has taken
  // over by then.
  const Step steps[] = {
      {"first_is_a_delta", {.key = false, .number = 6}, false},
      {"key", {.key = true, .number = 7}, true},
      {"next", {.key = false, .number = 8}, true},
      {"gap", {.key = false, .number = 10}, false},
      {"still_out_of_sync", {.key = false, .number = 11}, false},
      {"key_after_gap", {.key = true, .number = 13}, true},
      {"key_of_another_source", {.key = true, .source = 2, .number = 0}, true},
      {"delta_of_the_first_source", {.key = false, .source = 1, .number = 14}, false},
  };
  for (const auto& step : steps) {
    const std::size_t before = out_.sent.size();
    // Cleared at each step, so that a request left by an earlier drop cannot pass for one of this
    // step.
    key_request_->store(false);
    EXPECT_EQ(encode(step.unit), WEBRTC_VIDEO_CODEC_OK) << step.name;
    EXPECT_EQ(out_.sent.size() == before + 1, step.sent) << step.name;
    EXPECT_EQ(key_request_->load(), !step.sent) << step.name;  // a dropped delta asks for a key
  }
  // The first delta, the gap, the frame after it, and the delta of the source left behind.
  EXPECT_EQ(out_.dropped, 4);
  EXPECT_EQ(out_.sent[0], (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(out_.codecs[0], webrtc::kVideoCodecVP8);

  // libwebrtc asks for a key frame while the producer sends a delta: asked of the producer,
  // and the delta still goes.
  EXPECT_EQ(encode({.key = true, .source = 3, .number = 0}), WEBRTC_VIDEO_CODEC_OK);
  // The delta below is in sync, so once the flag is cleared only the requested frame type can set
  // it again.
  key_request_->store(false);
  EXPECT_EQ(
      encode({.key = false, .source = 3, .number = 1}, {webrtc::VideoFrameType::kVideoFrameKey}),
      WEBRTC_VIDEO_CODEC_OK);
  EXPECT_TRUE(key_request_->load());
  // Four from the table, then the key frame and the delta of source 3.
  EXPECT_EQ(out_.sent.size(), 6u);
}

TEST_F(Passthrough, RefusalsAndTheRatesHandedBack) {
  open("VP8", webrtc::kVideoCodecVP8);
  // The encoder was opened for VP8, so an H.264 unit is refused even as a key frame; the next line
  // does the same with an empty unit. Neither refusal puts the encoder in sync, so delta 1 is
  // dropped although it follows number 0.
  EXPECT_EQ(encode({.codec = EncodedCodec::H264, .key = true}), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(encode({.key = true, .data = {}}), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(encode({.key = false, .number = 1}), WEBRTC_VIDEO_CODEC_OK);  // out of sync again
  EXPECT_EQ(out_.sent.size(), 0u);

  webrtc::VideoBitrateAllocation allocation;
  allocation.SetBitrate(0, 0, 800'000);
  // The encoder keeps the rates until a frame brings it the producer's shared state. That is why
  // has_target is still false on the next line and true after the key frame.
  encoder_->SetRates({allocation, 24.0});
  EXPECT_FALSE(rates_->has_target);
  EXPECT_EQ(encode({.key = true, .number = 2}), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_TRUE(rates_->has_target);
  EXPECT_EQ(rates_->target_bitrate, 800'000);
  EXPECT_EQ(rates_->target_framerate, 24.0);

  // A failed send breaks the sync: number 4 directly follows 3, yet it is dropped because 3 did
  // not get through.
  out_.fail = true;
  EXPECT_EQ(encode({.key = false, .number = 3}), WEBRTC_VIDEO_CODEC_ERROR);
  out_.fail = false;
  EXPECT_EQ(encode({.key = false, .number = 4}), WEBRTC_VIDEO_CODEC_OK);  // out of sync
  // Numbers 1 and 4. Refused units and the failed send come back as error codes and are not
  // counted as drops.
  EXPECT_EQ(out_.dropped, 2);

  encoder_->Release();  // forgets the callback
  // A key frame would be sent in any sync state, so this error can only come from the missing
  // callback.
  EXPECT_EQ(encode({.key = true, .number = 5}), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
  EXPECT_EQ(encoder_->GetEncoderInfo().implementation_name, "pre-encoded passthrough");

  // Not pre-encoded at all.
  auto i420 = new_i420_buffer(16, 16);
  auto frame =
      webrtc::VideoFrame::Builder()
          .set_video_frame_buffer(rtc::scoped_refptr<webrtc::VideoFrameBuffer>(i420.native()))
          .build();
  // The callback is set again so that the refusal below is about the kind of buffer and not about
  // a missing callback.
  encoder_->RegisterEncodeCompleteCallback(&out_);
  EXPECT_EQ(encoder_->Encode(frame, nullptr), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
}

// AV1 pieces: temporal delimiter, sequence header, frame, padding.
const Bytes kDelimiter{0x12, 0x00};
// In each of these pieces the second byte is the length of what follows the first two: 2 here and
// in the frame, 1 in the padding, 0 in the delimiter.
const Bytes kSequence{0x0A, 0x02, 0x11, 0x22};
const Bytes kFrame{0x32, 0x02, 0x33, 0x44};
const Bytes kPadding{0x7A, 0x01, 0x00};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Passthrough, Av1UnitsAreRepairedForThePacketiser) {
  open("AV1", webrtc::kVideoCodecAV1);
  // An IVF file header and frame header around a key frame with its sequence header.
  Bytes ivf(32, 0);
  // The four letters are the signature that opens an IVF file; the rest of its 32-byte header
  // stays zero in this test.
  ivf[0] = 'D', ivf[1] = 'K', ivf[2] = 'I', ivf[3] = 'F';
  const Bytes unit = concat({kDelimiter, kSequence, kFrame});
  Bytes frame_header(12, 0);
  // An IVF frame header starts with the size in little-endian order. The unit has 2 + 4 + 4 = 10
  // bytes, so the first byte is enough.
  frame_header[0] = static_cast<uint8_t>(unit.size());
  EXPECT_EQ(encode({.codec = EncodedCodec::AV1,
                    .key = true,
                    .number = 0,
                    .data = concat({ivf, frame_header, unit})}),
            WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(out_.sent.size(), 1u);
  // Both IVF headers and the temporal delimiter are gone; the sequence header and the frame
  // remain, in their order.
  EXPECT_EQ(out_.sent[0], concat({kSequence, kFrame}));

  // A key frame without a sequence header gets the one seen before.
  EXPECT_EQ(encode({.codec = EncodedCodec::AV1, .key = true, .number = 1, .data = kFrame}),
            WEBRTC_VIDEO_CODEC_OK);
  // The sequence header comes from the unit before, so this step depends on the first one having
  // been sent.
  EXPECT_EQ(out_.sent[1], concat({kSequence, kFrame}));

  // Only a delimiter and padding: nothing the packetiser can take.
  EXPECT_EQ(encode({.codec = EncodedCodec::AV1,
                    .key = true,
                    .number = 2,
                    .data = concat({kDelimiter, kPadding})}),
            WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
  // Number 3 follows the refused number 2, and that refusal ended the sync, so the delta is
  // dropped and the count stays at 2.
  EXPECT_EQ(encode({.codec = EncodedCodec::AV1, .key = false, .number = 3, .data = kFrame}),
            WEBRTC_VIDEO_CODEC_OK);  // out of sync
  EXPECT_EQ(out_.sent.size(), 2u);
}

TEST(Av1Obus, AnnexBUnitsLoseTheirLengthPrefixes) {
  // temporal unit (size 9) > frame unit (size 8) > OBUs of 3 and 3 bytes with prefixes.
  const Bytes obu_a{0x0A, 0x01, 0x11};  // sequence header with a size field
  // Its length is known only from the prefix in front of it, and it comes out as it went in, with
  // no size field added.
  const Bytes obu_b{0x30, 0x55, 0x66};  // frame without a size field
  // Each length counts the prefixes inside it: the frame unit has (1 + 3) + (1 + 3) = 8 bytes, and
  // the temporal unit 1 + 8 = 9. Without the four prefix bytes, 6 bytes remain.
  const Bytes annexb = concat({Bytes{0x09, 0x08, 0x03}, obu_a, Bytes{0x03}, obu_b});
  EXPECT_EQ(normalize_av1_payload(annexb), concat({obu_a, obu_b}));
  // The size field says 5 bytes but one is left, so the result is an empty list, not a shortened
  // piece.
  EXPECT_TRUE(parse_av1_obus(Bytes{0x0A, 0x05, 0x00}).empty());  // size past the end
  EXPECT_EQ(parse_av1_obus(concat({kDelimiter, kFrame})).size(), 2u);
}

TEST(PassthroughFactory, AnswersByExactCodecName) {
  PassthroughVideoEncoderFactory factory;
  struct Case {
    const char* name;
    std::optional<std::string> mode;
    bool supported;
  };
  // Names match by exact case, so "h264" is refused. A scalability mode can rule out a known
  // codec: AV1 is supported with L1T1 or with no mode, but not with the three temporal layers of
  // L1T3.
  const Case cases[] = {{"AV1", "L1T3", false},          {"AV1", "L1T1", true},
                        {"AV1", std::nullopt, true},     {"VP8", std::nullopt, true},
                        {"HEVC", std::nullopt, true},    {"h264", std::nullopt, false},
                        {"Generic", std::nullopt, false}};
  for (const auto& c : cases) {
    const webrtc::SdpVideoFormat format(c.name);
    // libwebrtc's interface takes absl::optional, so the table's std::optional is converted.
    const auto mode = c.mode ? absl::optional<std::string>(*c.mode) : absl::nullopt;
    EXPECT_EQ(factory.QueryCodecSupport(format, mode).is_supported, c.supported) << c.name;
    // Creating an encoder involves no mode, so the L1T3 row, unsupported as a query, still yields
    // an AV1 encoder.
    EXPECT_EQ(factory.CreateVideoEncoder(format) != nullptr, c.supported || c.mode) << c.name;
  }
}

TEST(EncoderGuard, RealEncodersDropPreEncodedFramesAndPreencodedSendersGetThePassthrough) {
  VideoEncoderFactory factory(default_encoder_backends());
  // The tag on the format picks the pre-encoded backend; the format further down has no tag and
  // gets a real encoder behind the guard.
  auto passthrough = factory.internal().CreateVideoEncoder(
      tag_backend(webrtc::SdpVideoFormat("H264"), VideoEncoderBackend::PreEncoded));
  ASSERT_TRUE(passthrough);
  EXPECT_EQ(passthrough->GetEncoderInfo().implementation_name, "pre-encoded passthrough");

  auto guarded = factory.CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
  ASSERT_TRUE(guarded);
  Recorder out;
  guarded->RegisterEncodeCompleteCallback(&out);
  auto buffer = new_encoded_video_frame_buffer(
      {EncodedCodec::VP8, EncodedFrameKind::Key, 64, 48, Bytes{1, 2}, nullptr, nullptr});
  auto frame =
      webrtc::VideoFrame::Builder()
          .set_video_frame_buffer(rtc::scoped_refptr<webrtc::VideoFrameBuffer>(buffer.native()))
          .build();
  // The guard swallows the frame and still reports success. The callback hears of neither an image
  // nor a drop, and the encoder was not even initialised.
  EXPECT_EQ(guarded->Encode(frame, nullptr), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_TRUE(out.sent.empty());
  EXPECT_EQ(out.dropped, 0);
}

TEST(VideoSourcePreEncoded, NumbersItsPreEncodedFramesAndPassesThemUntouched) {
  // Starts with a resolution of 0 x 0, so that the size read at the end can only come from the
  // frames.
  VideoTrackSource source({0, 0}, false);
  auto builder = new_video_frame_builder();
  std::vector<uint64_t> numbers;
  for (int i = 0; i < 3; ++i) {
    // A new buffer each time, because the source writes the number into the buffer itself; the
    // builder can be used again.
    auto buffer = new_encoded_video_frame_buffer(
        {EncodedCodec::VP8, EncodedFrameKind::Key, 320, 240, Bytes{1}, nullptr, nullptr});
    builder->set_video_frame_buffer(buffer);
    // Nobody watches the source, so the adapter would refuse a picture; encoded units go on.
    EXPECT_TRUE(source.on_captured_frame(*builder->build()));
    numbers.push_back(EncodedVideoFrameBuffer::from(buffer.native())->frame_number());
  }
  // Numbering starts at 0 and rises by one, which the pass-through encoder needs to tell a gap
  // from the next frame.
  EXPECT_EQ(numbers, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(source.video_resolution(), (VideoResolution{320, 240}));  // from the first frame
}

}  // namespace
}  // namespace brenthal
