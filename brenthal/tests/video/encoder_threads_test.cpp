// The cores a software encoder is given: one for a VP8 picture of up to 1280x720, libwebrtc's
// choice otherwise, and the encoder behind the factory's guard sees the same.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "brenthal/src/video/encoder_threads.h"
#include "brenthal/src/video/video_encoder_factory.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace brenthal {
namespace {

// One row serves both tests: the first calls the rule directly, the second goes through the
// factory's encoder.
struct Case {
  const char* what;
  webrtc::VideoCodecType type;
  int width;
  int height;
  int cores_given;
  int cores_expected;
};

// The limit lies between 1280x720, which gets one core, and 1280x721, which keeps all 16 it was
// given. The VP9 and H.264 rows have the small size too, and show that the size alone does not
// lower the count.
const std::vector<Case> kCases = {
    {"720p VP8 camera", webrtc::kVideoCodecVP8, 1280, 720, 16, 1},
    {"360p VP8 camera", webrtc::kVideoCodecVP8, 640, 360, 8, 1},
    {"a 720p VP8 picture on one core", webrtc::kVideoCodecVP8, 1280, 720, 1, 1},
    {"one row over 720p", webrtc::kVideoCodecVP8, 1280, 721, 16, 16},
    {"1080p VP8 camera", webrtc::kVideoCodecVP8, 1920, 1080, 16, 16},
    {"a shared 1440p screen", webrtc::kVideoCodecVP8, 2560, 1440, 12, 12},
    {"720p VP9", webrtc::kVideoCodecVP9, 1280, 720, 16, 16},
    {"720p H.264", webrtc::kVideoCodecH264, 1280, 720, 16, 16},
};

// The codec's width and height are 16-bit fields, hence the casts; the largest size in the table,
// 2560, fits easily.
webrtc::VideoCodec codec_of(const Case& c) {
  webrtc::VideoCodec codec;
  codec.codecType = c.type;
  codec.width = static_cast<uint16_t>(c.width);
  codec.height = static_cast<uint16_t>(c.height);
  return codec;
}

// The 1200 is the largest payload in bytes, and false turns loss notification off. The first test
// checks that both come back unchanged.
webrtc::VideoEncoder::Settings settings_with(int cores) {
  return webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), cores, 1200);
}

// Only the number of cores may change; the other settings have to pass through as they were.
TEST(EncoderThreads, CoresFollowTheCodecAndThePictureSize) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto chosen = encoder_settings_for(codec_of(c), settings_with(c.cores_given));
    EXPECT_EQ(chosen.number_of_cores, c.cores_expected);
    EXPECT_EQ(chosen.max_payload_size, 1200u);
    EXPECT_FALSE(chosen.capabilities.loss_notification);
  }
}

// An encoder that keeps the cores it was started with.
class CoresSeen final : public webrtc::VideoEncoder {
 public:
  // The pointer is borrowed: the int must outlive the encoder, which writes to it in InitEncode.
  explicit CoresSeen(int* seen) : seen_(seen) {}
  int InitEncode(const webrtc::VideoCodec*, const Settings& settings) override {
    *seen_ = settings.number_of_cores;
    return WEBRTC_VIDEO_CODEC_OK;
  }
  // This method and the ones after it only report success, so that the wrapper around this encoder
  // can be started and released without real encoding.
  int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback*) override {
    return WEBRTC_VIDEO_CODEC_OK;
  }
  int32_t Release() override { return WEBRTC_VIDEO_CODEC_OK; }
  int32_t Encode(const webrtc::VideoFrame&, const std::vector<webrtc::VideoFrameType>*) override {
    return WEBRTC_VIDEO_CODEC_OK;
  }
  void SetRates(const RateControlParameters&) override {}

 private:
  int* const seen_;
};

class CoresSeenFactory final : public webrtc::VideoEncoderFactory {
 public:
  explicit CoresSeenFactory(int* seen) : seen_(seen) {}
  // Offers no H.264, which is why the factory test skips that row.
  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
    return {webrtc::SdpVideoFormat("VP8"), webrtc::SdpVideoFormat("VP9")};
  }
  // Each encoder made here writes to the same int, so it holds the cores of the latest InitEncode.
  std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat&) override {
    return std::make_unique<CoresSeen>(seen_);
  }

 private:
  int* const seen_;
};

// The core count is read inside the backend's encoder, behind whatever the factory wraps around
// it, so the test fails if the wrapper hands on the settings it was given instead of the chosen
// ones.
TEST(EncoderThreads, TheFactorysEncoderPassesTheCoresOn) {
  for (const auto& c : kCases) {
    if (c.type == webrtc::kVideoCodecH264) continue;  // the backend below has no H.264
    SCOPED_TRACE(c.what);
    // No row expects -1, so the check below also fails if InitEncode never reaches the backend's
    // encoder.
    int seen = -1;
    std::vector<BackendEntry> backends;
    backends.push_back({VideoEncoderBackend::Hardware, std::make_unique<CoresSeenFactory>(&seen)});
    VideoEncoderFactory factory(std::move(backends));
    auto encoder = factory.CreateVideoEncoder(
        webrtc::SdpVideoFormat(c.type == webrtc::kVideoCodecVP8 ? "VP8" : "VP9"));
    ASSERT_NE(encoder, nullptr);
    // Unlike the first test, this one starts an encoder, so the codec is filled in as for a real
    // call: 30 frames a second, 1500 kbit/s, and a single active stream of the full picture size
    // whose values agree with the codec's own.
    webrtc::VideoCodec codec = codec_of(c);
    codec.maxFramerate = 30;
    codec.startBitrate = codec.maxBitrate = 1500;
    codec.numberOfSimulcastStreams = 1;
    codec.simulcastStream[0].width = codec.width;
    codec.simulcastStream[0].height = codec.height;
    codec.simulcastStream[0].maxFramerate = 30;
    codec.simulcastStream[0].maxBitrate = codec.simulcastStream[0].targetBitrate = 1500;
    codec.simulcastStream[0].numberOfTemporalLayers = 1;
    codec.simulcastStream[0].active = true;
    ASSERT_EQ(encoder->InitEncode(&codec, settings_with(c.cores_given)), WEBRTC_VIDEO_CODEC_OK);
    // Valid only after InitEncode, which is what stores the count. For the 1280x720 VP8 row 16
    // cores go in and 1 arrives.
    EXPECT_EQ(seen, c.cores_expected);
    encoder->Release();
  }
}

}  // namespace
}  // namespace brenthal
