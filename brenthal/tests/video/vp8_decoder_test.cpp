// The VP8 decoder: the picture it gives is libvpx's own, untouched (checked through the real
// factory against a bare libvpx decode), and it answers libwebrtc's receive stream as that
// stream expects: no picture before a key frame, an error that asks for one after a loss has
// spread for too long, and no picture while every pooled buffer is still held.

#include "brenthal/src/video/vp8_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"
#include "brenthal/src/video/video_decoder_factory.h"
#include "common_video/libyuv/include/webrtc_libyuv.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "vpx/vp8dx.h"
#include "vpx/vpx_decoder.h"

namespace brenthal {
namespace {

// Both sizes are even, so the plain halves used for chroma below are exact: 160 by 90.
constexpr int kWidth = 320;
constexpr int kHeight = 180;
// The longest case below takes 36 delta frames after the key frame (1 + 29 + 1 + 5), so the stream
// must keep at least 37 frames, with some to spare if the encoder drops any.
constexpr int kFrames = 40;

class KeepEncoded final : public webrtc::EncodedImageCallback {
 public:
  Result OnEncodedImage(const webrtc::EncodedImage& image,
                        const webrtc::CodecSpecificInfo*) override {
    webrtc::EncodedImage copy = image;
    // A copied EncodedImage shares its data with the original. Giving the copy its own buffer
    // keeps the stored frame independent of whatever the encoder does with its memory afterwards.
    copy.SetEncodedData(webrtc::EncodedImageBuffer::Create(image.data(), image.size()));
    frames.push_back(std::move(copy));
    return Result(Result::OK);
  }
  std::vector<webrtc::EncodedImage> frames;
};

// A moving textured picture, encoded once: a key frame, then delta frames.
struct Stream {
  // pictures[i] is the source of frames[i]. An input the encoder drops adds to neither list.
  std::vector<rtc::scoped_refptr<webrtc::I420Buffer>> pictures;
  std::vector<webrtc::EncodedImage> frames;
};

// Encoded on first use and then shared by the tests as const, so they all decode the same bytes
// and pay for the encoding once.
const Stream& stream() {
  static const Stream s = [] {
    Stream s;
    auto encoder = webrtc::VP8Encoder::Create();
    webrtc::VideoCodec codec;
    codec.codecType = webrtc::kVideoCodecVP8;
    codec.width = kWidth;
    codec.height = kHeight;
    codec.maxFramerate = 30;
    // In kilobits per second, while SetBitrate below takes bits per second: 200 here and 200'000
    // there are the same rate.
    codec.startBitrate = codec.maxBitrate = 200;
    codec.minBitrate = 30;
    codec.qpMax = 56;
    codec.numberOfSimulcastStreams = 1;
    // With a single stream, this entry repeats the top-level settings and must be kept in step
    // with them.
    codec.simulcastStream[0] = {.width = kWidth,
                                .height = kHeight,
                                .maxFramerate = 30,
                                .numberOfTemporalLayers = 1,
                                .maxBitrate = 200,
                                .targetBitrate = 200,
                                .minBitrate = 30,
                                .qpMax = 56,
                                .active = true};
    *codec.VP8() = webrtc::VideoEncoder::GetDefaultVp8Settings();
    const webrtc::VideoEncoder::Capabilities capabilities(false);
    EXPECT_EQ(encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(capabilities, 1, 1200)),
              WEBRTC_VIDEO_CODEC_OK);
    KeepEncoded sink;
    // Must be registered before the first Encode. The sink also has to stay alive until Release.
    encoder->RegisterEncodeCompleteCallback(&sink);
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, 200'000);
    encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 30));
    const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
    const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
    for (int n = 0; n < kFrames; ++n) {
      // A new buffer each time, because the pictures are kept for comparison with the decoded
      // frames.
      auto picture = webrtc::I420Buffer::Create(kWidth, kHeight);
      // Luma stays between 68 and 188, and the pattern moves 3 pixels per frame, which gives the
      // delta frames real motion to code.
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          picture->MutableDataY()[y * picture->StrideY() + x] =
              static_cast<uint8_t>(128 + 60 * std::sin((x + 3 * n) * 0.09) * std::cos(y * 0.05));
      // Filling stride times rows covers the padding as well, which is harmless as the whole plane
      // has one value.
      std::memset(picture->MutableDataU(), 110, picture->StrideU() * (kHeight / 2));
      std::memset(picture->MutableDataV(), 150, picture->StrideV() * (kHeight / 2));
      // The encoder may drop a frame to hold its rate. Comparing the count around Encode, which
      // delivers its output before it returns, tells whether this picture was kept.
      const size_t before = sink.frames.size();
      // The RTP clock for video is 90 kHz, so at 30 frames a second the timestamps are 3000 apart.
      encoder->Encode(webrtc::VideoFrame::Builder()
                          .set_video_frame_buffer(picture)
                          .set_timestamp_rtp(3000 * n)
                          .build(),
                      n == 0 ? &key : &delta);
      if (sink.frames.size() > before) s.pictures.push_back(picture);
    }
    // Done while the sink is still alive, and before its frames are moved out.
    encoder->Release();
    s.frames = std::move(sink.frames);
    return s;
  }();
  return s;
}

class Collect final : public webrtc::DecodedImageCallback {
 public:
  // Passes on to the other overload without a quantizer, so frames and qps stay the same length
  // whichever one a decoder calls.
  int32_t Decoded(webrtc::VideoFrame& frame) override {
    Decoded(frame, absl::nullopt, absl::nullopt);
    return 0;
  }
  void Decoded(webrtc::VideoFrame& frame, absl::optional<int32_t>,
               absl::optional<uint8_t> qp) override {
    // The copy shares the frame's reference-counted buffer. Keeping it here is what holds a pooled
    // buffer, which KeepsHeldPicturesIntact depends on.
    frames.push_back(frame);
    qps.push_back(qp);
  }
  std::vector<webrtc::VideoFrame> frames;
  std::vector<absl::optional<uint8_t>> qps;
};

// The decoder keeps a pointer to the sink, so callers declare the sink first and it is destroyed
// last. An empty pool leaves the pool size unset.
std::unique_ptr<webrtc::VideoDecoder> configured(Collect& sink, absl::optional<int> pool = {}) {
  auto decoder = VideoDecoderFactory().CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
  webrtc::VideoDecoder::Settings settings;
  settings.set_codec_type(webrtc::kVideoCodecVP8);
  settings.set_buffer_pool_size(pool);
  EXPECT_TRUE(decoder->Configure(settings));
  decoder->RegisterDecodeCompleteCallback(&sink);
  return decoder;
}

// Compares only the visible bytes of each row, since the two pictures may have different strides
// and padding.
bool same_pixels(const vpx_image_t& image, const webrtc::I420BufferInterface& buffer) {
  const int widths[3] = {kWidth, kWidth / 2, kWidth / 2};
  const int heights[3] = {kHeight, kHeight / 2, kHeight / 2};
  const uint8_t* planes[3] = {buffer.DataY(), buffer.DataU(), buffer.DataV()};
  const int strides[3] = {buffer.StrideY(), buffer.StrideU(), buffer.StrideV()};
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < heights[p]; ++y)
      if (std::memcmp(image.planes[p] + y * image.stride[p], planes[p] + y * strides[p],
                      widths[p]) != 0)
        return false;
  return true;
}

// libwebrtc's own VP8 decoder post-processes a picture this small (deblocking it), so a
// decoder that is not ours fails here on the first frame.
TEST(Vp8Decoder, FromTheFactoryGivesLibvpxsPictureUntouched) {
  const Stream& s = stream();
  // The PSNR check below pairs frames and pictures by index, which is right only if both lists
  // have the same length.
  ASSERT_EQ(s.frames.size(), s.pictures.size());
  ASSERT_GT(s.frames.size(), 30u);
  Collect sink;
  auto decoder = configured(sink);
  vpx_codec_ctx_t bare{};
  // No size is given, because a VP8 key frame carries its own. The init flags are 0, so libvpx
  // does no post-processing.
  vpx_codec_dec_cfg_t config{.threads = 1, .w = 0, .h = 0};
  ASSERT_EQ(vpx_codec_dec_init(&bare, vpx_codec_vp8_dx(), &config, 0), VPX_CODEC_OK);
  // Both decoders get every frame in order, as a delta frame is decoded on top of the ones before
  // it.
  for (size_t i = 0; i < s.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_EQ(decoder->Decode(s.frames[i], false, 0), WEBRTC_VIDEO_CODEC_OK);
    // The picture must have reached the sink by the time Decode returns, since it is read right
    // away.
    ASSERT_EQ(sink.frames.size(), i + 1);
    ASSERT_EQ(vpx_codec_decode(&bare, s.frames[i].data(), static_cast<unsigned>(s.frames[i].size()),
                               nullptr, 1),
              VPX_CODEC_OK);
    vpx_codec_iter_t iter = nullptr;
    // The image belongs to the libvpx context and holds only until its next decode call, so it is
    // compared within this round.
    const vpx_image_t* image = vpx_codec_get_frame(&bare, &iter);
    ASSERT_NE(image, nullptr);
    int qp = -1;
    vpx_codec_control(&bare, VPXD_GET_LAST_QUANTIZER, &qp);

    const webrtc::VideoFrame& frame = sink.frames.back();
    EXPECT_EQ(frame.timestamp(), s.frames[i].Timestamp());
    EXPECT_EQ(sink.qps.back(), absl::optional<uint8_t>(qp));
    auto decoded = frame.video_frame_buffer()->ToI420();
    ASSERT_EQ(decoded->width(), kWidth);
    ASSERT_EQ(decoded->height(), kHeight);
    EXPECT_TRUE(same_pixels(*image, *decoded));
    // Equal pixels show only that the two decoders agree. Comparing with the source picture also
    // shows that they give the right one.
    EXPECT_GT(webrtc::I420PSNR(*s.pictures[i], *decoded), 30.0);
  }
  vpx_codec_destroy(&bare);
}

// What each frame fed to the decoder is, and what Decode must answer.
struct Step {
  // LostBefore feeds the next delta frame as usual and only sets Decode's missing-frames flag, so
  // the data still decodes. Garbage is unreadable data marked as a key frame.
  enum Kind { Key, Delta, LostBefore, Garbage } kind;
  int32_t result;
  // Kept apart from the result because the two can differ: the frame that asks for a key frame
  // returns an error and still gives its picture.
  bool picture;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

std::vector<Step> repeat(Step step, int times) { return std::vector<Step>(times, step); }

// Joins runs of steps in the table below. The left side is taken by value, so it can be extended
// without touching the original.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Vp8Decoder, AnswersTheReceiveStream) {
  constexpr int32_t kOk = WEBRTC_VIDEO_CODEC_OK;
  constexpr int32_t kError = WEBRTC_VIDEO_CODEC_ERROR;
  const Step delta{Step::Delta, kOk, true};
  // In the last case 21 frames decode on top of the loss before the key frame and 15 after it.
  // Together that is 36, past the limit of 30, so without a reset at the key frame one of the last
  // 15 would return an error.
  const std::vector<Case> cases = {
      {"a delta frame before any key frame is refused",
       {{Step::Delta, kError, false}, {Step::Key, kOk, true}, delta}},
      {"a key frame libvpx cannot read is an error",
       {{Step::Garbage, kError, false}, {Step::Key, kOk, true}, delta}},
      // 30 frames decode on top of the loss, the 31st asks for a key frame, and the count
      // starts again.
      {"a loss spreading for 31 frames asks for a key frame",
       std::vector<Step>{{Step::Key, kOk, true}, {Step::LostBefore, kOk, true}} +
           repeat(delta, 29) + std::vector<Step>{{Step::Delta, kError, true}} + repeat(delta, 5)},
      {"a key frame ends the loss",
       std::vector<Step>{{Step::Key, kOk, true}, {Step::LostBefore, kOk, true}} +
           repeat(delta, 20) + std::vector<Step>{{Step::Key, kOk, true}} + repeat(delta, 15)},
  };
  const Stream& s = stream();
  const std::vector<uint8_t> garbage(600, 0x5a);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collect sink;
    // A new decoder for each case, so that neither a loss count nor a reference picture carries
    // over.
    auto decoder = configured(sink);
    size_t next = 1;  // the next delta frame of the stream
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& step = c.steps[i];
      webrtc::EncodedImage image;
      if (step.kind == Step::Key) {
        image = s.frames[0];
        // The stream's delta frames build on its key frame, so after feeding that again the
        // sequence restarts at frame 1.
        next = 1;
      } else if (step.kind == Step::Garbage) {
        image.SetEncodedData(webrtc::EncodedImageBuffer::Create(garbage.data(), garbage.size()));
        // Marked as a key frame so that it is not turned away as a delta frame without a key
        // frame, which the first case covers.
        image._frameType = webrtc::VideoFrameType::kVideoFrameKey;
      } else {
        ASSERT_LT(next, s.frames.size());
        image = s.frames[next++];
      }
      const size_t before = sink.frames.size();
      EXPECT_EQ(decoder->Decode(image, step.kind == Step::LostBefore, 0), step.result);
      // Counts the pictures this step added, as the sink gathers them over the whole case.
      EXPECT_EQ(sink.frames.size() - before, step.picture ? 1u : 0u);
    }
  }
}

// Decode needs both a configuration and a callback. Each part leaves out one of them, and the last
// gives both and then takes them back with Release. A single picture in the sink would fail the
// test.
TEST(Vp8Decoder, NeedsStartingAndASink) {
  const Stream& s = stream();
  Vp8Decoder unstarted;
  Collect sink;
  unstarted.RegisterDecodeCompleteCallback(&sink);
  EXPECT_EQ(unstarted.Decode(s.frames[0], false, 0), WEBRTC_VIDEO_CODEC_UNINITIALIZED);

  Vp8Decoder without_sink;
  ASSERT_TRUE(without_sink.Configure({}));
  EXPECT_EQ(without_sink.Decode(s.frames[0], false, 0), WEBRTC_VIDEO_CODEC_UNINITIALIZED);

  auto released = configured(sink);
  released->Release();
  EXPECT_EQ(released->Decode(s.frames[0], false, 0), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
  EXPECT_TRUE(sink.frames.empty());
}

// Pictures still held downstream are not written over: with every pooled buffer held, the
// frame decodes but gives no picture, and the next one gives one again once a buffer is free.
TEST(Vp8Decoder, KeepsHeldPicturesIntact) {
  const Stream& s = stream();
  Collect sink;
  // A pool of two buffers, which the first two frames use up because the sink keeps both.
  auto decoder = configured(sink, 2);
  ASSERT_EQ(decoder->Decode(s.frames[0], false, 0), WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(decoder->Decode(s.frames[1], false, 0), WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(sink.frames.size(), 2u);
  // Measured while the picture is fresh. The same pixels give exactly the same number, so the
  // later check can compare for equality.
  const double held =
      webrtc::I420PSNR(*s.pictures[0], *sink.frames[0].video_frame_buffer()->ToI420());
  // The data is still decoded although no picture comes out, so the next delta frame has the
  // reference it needs.
  EXPECT_EQ(decoder->Decode(s.frames[2], false, 0), WEBRTC_VIDEO_CODEC_NO_OUTPUT);
  EXPECT_EQ(sink.frames.size(), 2u);
  EXPECT_EQ(webrtc::I420PSNR(*s.pictures[0], *sink.frames[0].video_frame_buffer()->ToI420()), held);
  // Dropping the first frame releases its buffer to the pool. One frame is left in the sink, so
  // the next picture brings the count back to 2.
  sink.frames.erase(sink.frames.begin());
  EXPECT_EQ(decoder->Decode(s.frames[3], false, 0), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_EQ(sink.frames.size(), 2u);
}

}  // namespace
}  // namespace brenthal
