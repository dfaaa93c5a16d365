// What one 1280x720 camera frame costs libvpx's VP8 encoder as libwebrtc drives it, for the
// settings a sender can be given: the cores the encoder may use (libwebrtc gives a 720p picture
// one thread below 3 cores, two below 6, three from 6) and the denoiser. The figure is the
// process's CPU time per frame, every encoder thread counted, at 1.5 Mbit/s and 30 frames a
// second; the picture is a grey ramp that moves 4 rows a frame, with light noise or without.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace brenthal {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr int kBitrateKbps = 1500;

class CountBytes final : public webrtc::EncodedImageCallback {
 public:
  Result OnEncodedImage(const webrtc::EncodedImage& image,
                        const webrtc::CodecSpecificInfo*) override {
    bytes += image.size();
    return Result(Result::OK);
  }
  uint64_t bytes = 0;
};

// Frame `n` of the picture.
void paint(webrtc::I420Buffer& buffer, int n, bool noisy, uint32_t& seed) {
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = buffer.MutableDataY() + y * buffer.StrideY();
    const int base = ((4 * n + y) / 3) % 200 + 20;
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = static_cast<uint8_t>(base + (noisy ? int(seed >> 29) : 0));
    }
  }
  for (int y = 0; y < kHeight / 2; ++y) {
    std::fill_n(buffer.MutableDataU() + y * buffer.StrideU(), kWidth / 2, uint8_t(104 + y / 45));
    std::fill_n(buffer.MutableDataV() + y * buffer.StrideV(), kWidth / 2, uint8_t(176 - y / 45));
  }
}

void BM_Vp8Encode720p(benchmark::State& state) {
  const int cores = static_cast<int>(state.range(0));
  const bool denoise = state.range(1) != 0;
  const bool noisy = state.range(2) != 0;
  auto encoder = webrtc::VP8Encoder::Create();
  webrtc::VideoCodec codec;
  codec.codecType = webrtc::kVideoCodecVP8;
  codec.width = kWidth;
  codec.height = kHeight;
  codec.maxFramerate = kFps;
  codec.startBitrate = kBitrateKbps;
  codec.maxBitrate = kBitrateKbps;
  codec.minBitrate = 30;
  codec.qpMax = 56;
  codec.numberOfSimulcastStreams = 1;
  codec.simulcastStream[0] = {.width = kWidth,
                              .height = kHeight,
                              .maxFramerate = kFps,
                              .numberOfTemporalLayers = 1,
                              .maxBitrate = kBitrateKbps,
                              .targetBitrate = kBitrateKbps,
                              .minBitrate = 30,
                              .qpMax = 56,
                              .active = true};
  *codec.VP8() = webrtc::VideoEncoder::GetDefaultVp8Settings();
  codec.VP8()->denoisingOn = denoise;
  const webrtc::VideoEncoder::Capabilities capabilities(false);
  if (encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(capabilities, cores, 1200)) !=
      WEBRTC_VIDEO_CODEC_OK) {
    state.SkipWithError("the encoder did not start");
    return;
  }
  CountBytes sink;
  encoder->RegisterEncodeCompleteCallback(&sink);
  webrtc::VideoBitrateAllocation allocation;
  allocation.SetBitrate(0, 0, kBitrateKbps * 1000);
  encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, kFps));

  // Sixty frames painted beforehand, played in a loop.
  std::vector<rtc::scoped_refptr<webrtc::I420Buffer>> pictures;
  uint32_t seed = 1;
  for (int n = 0; n < 60; ++n) {
    pictures.push_back(webrtc::I420Buffer::Create(kWidth, kHeight));
    paint(*pictures.back(), n, noisy, seed);
  }
  const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
  int n = 0;
  for (auto _ : state) {
    auto frame = webrtc::VideoFrame::Builder()
                     .set_video_frame_buffer(pictures[n % pictures.size()])
                     .set_timestamp_rtp(90000 / kFps * n)
                     .set_timestamp_us(int64_t{1000000} / kFps * n)
                     .build();
    encoder->Encode(frame, n == 0 ? nullptr : &delta);
    ++n;
  }
  encoder->Release();
  state.counters["kbps"] = benchmark::Counter(
      double(sink.bytes) * 8.0 / 1000.0 * kFps / std::max(n, 1), benchmark::Counter::kDefaults);
}
BENCHMARK(BM_Vp8Encode720p)
    ->ArgNames({"cores", "denoise", "noise"})
    ->ArgsProduct({{16, 2}, {1, 0}, {1, 0}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brenthal
