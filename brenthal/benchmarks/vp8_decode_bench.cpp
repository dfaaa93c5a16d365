// What one received VP8 frame costs to decode, as libwebrtc's decoder does it and as libvpx does
// it bare. A camera-like sequence (a textured picture panning, an object crossing it, light
// noise) is encoded once at 30 frames a second, with a key frame at the start and one asked for
// half-way, as a receiver's loss report would; the benchmark then decodes it in a loop. The
// figure is the process's CPU time per decoded frame (`cpu_per_frame`, in seconds); `psnr` is the
// decoded picture against the source, all planes, averaged over the sequence.
//
// Decoders: 0 is libwebrtc's (the one our decoder factory used to hand out): one libvpx thread
// whatever the cores it is told, post-processing always on, the decoded picture copied into a
// pooled buffer. 1 is libvpx without post-processing, its picture copied into a pooled buffer
// the same way (brenthal's decoder).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "api/video/encoded_image.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"
#include "brenthal/src/video/vp8_decoder.h"
#include "common_video/libyuv/include/webrtc_libyuv.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace brenthal {
namespace {

constexpr int kFps = 30;
constexpr int kFrames = 120;

struct Size {
  int width;
  int height;
  int kbps;
};

// Frame `n` of the picture: a texture panning 2 pixels a frame, a bright square crossing it
// 6 pixels a frame, and light sensor-like noise.
void paint(webrtc::I420Buffer& buffer, int n, uint32_t& seed) {
  const int w = buffer.width();
  const int h = buffer.height();
  const int side = h / 4;
  const int sx = (6 * n) % (w - side);
  const int sy = h / 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = buffer.MutableDataY() + y * buffer.StrideY();
    for (int x = 0; x < w; ++x) {
      const int u = x + 2 * n;
      int v = 128 + int(40 * std::sin(u * 0.05) + 30 * std::sin(y * 0.07 + u * 0.01) +
                        20 * std::sin((u + y) * 0.13));
      if (x >= sx && x < sx + side && y >= sy && y < sy + side) v = 220 - (x - sx) / 4;
      seed = seed * 1664525u + 1013904223u;
      row[x] = static_cast<uint8_t>(std::clamp(v + int(seed >> 30) - 2, 0, 255));
    }
  }
  for (int y = 0; y < (h + 1) / 2; ++y)
    for (int x = 0; x < (w + 1) / 2; ++x) {
      const int u = 2 * x + 2 * n;
      buffer.MutableDataU()[y * buffer.StrideU() + x] =
          static_cast<uint8_t>(128 + 20 * std::sin(u * 0.02));
      buffer.MutableDataV()[y * buffer.StrideV() + x] =
          static_cast<uint8_t>(128 + 20 * std::cos(y * 0.03));
    }
}

class KeepEncoded final : public webrtc::EncodedImageCallback {
 public:
  Result OnEncodedImage(const webrtc::EncodedImage& image,
                        const webrtc::CodecSpecificInfo*) override {
    webrtc::EncodedImage copy = image;
    copy.SetEncodedData(webrtc::EncodedImageBuffer::Create(image.data(), image.size()));
    frames.push_back(std::move(copy));
    return Result(Result::OK);
  }
  std::vector<webrtc::EncodedImage> frames;
};

struct Sequence {
  std::vector<rtc::scoped_refptr<webrtc::I420Buffer>> pictures;
  std::vector<webrtc::EncodedImage> frames;
};

// The sequence of `size`, encoded on first use.
const Sequence& sequence(const Size& size) {
  static std::map<std::tuple<int, int, int>, Sequence> cache;
  auto [it, fresh] = cache.try_emplace({size.width, size.height, size.kbps});
  Sequence& s = it->second;
  if (!fresh) return s;
  auto encoder = webrtc::VP8Encoder::Create();
  webrtc::VideoCodec codec;
  codec.codecType = webrtc::kVideoCodecVP8;
  codec.width = size.width;
  codec.height = size.height;
  codec.maxFramerate = kFps;
  codec.startBitrate = size.kbps;
  codec.maxBitrate = size.kbps;
  codec.minBitrate = 30;
  codec.qpMax = 56;
  codec.numberOfSimulcastStreams = 1;
  codec.simulcastStream[0] = {.width = size.width,
                              .height = size.height,
                              .maxFramerate = kFps,
                              .numberOfTemporalLayers = 1,
                              .maxBitrate = static_cast<unsigned>(size.kbps),
                              .targetBitrate = static_cast<unsigned>(size.kbps),
                              .minBitrate = 30,
                              .qpMax = 56,
                              .active = true};
  *codec.VP8() = webrtc::VideoEncoder::GetDefaultVp8Settings();
  const webrtc::VideoEncoder::Capabilities capabilities(false);
  if (encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(capabilities, 1, 1200)) !=
      WEBRTC_VIDEO_CODEC_OK)
    return s;
  KeepEncoded sink;
  encoder->RegisterEncodeCompleteCallback(&sink);
  webrtc::VideoBitrateAllocation allocation;
  allocation.SetBitrate(0, 0, size.kbps * 1000);
  encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, kFps));
  uint32_t seed = 1;
  const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
  const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
  for (int n = 0; n < kFrames; ++n) {
    s.pictures.push_back(webrtc::I420Buffer::Create(size.width, size.height));
    paint(*s.pictures.back(), n, seed);
    auto frame = webrtc::VideoFrame::Builder()
                     .set_video_frame_buffer(s.pictures.back())
                     .set_timestamp_rtp(90000 / kFps * n)
                     .set_timestamp_us(int64_t{1000000} / kFps * n)
                     .build();
    const size_t before = sink.frames.size();
    encoder->Encode(frame, n == 0 || n == kFrames / 2 ? &key : &delta);
    if (sink.frames.size() == before) s.pictures.pop_back();  // dropped by the rate control
  }
  encoder->Release();
  s.frames = std::move(sink.frames);
  return s;
}

class Collect final : public webrtc::DecodedImageCallback {
 public:
  int32_t Decoded(webrtc::VideoFrame& frame) override {
    last = frame.video_frame_buffer();
    ++count;
    return 0;
  }
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> last;
  int count = 0;
};

std::unique_ptr<webrtc::VideoDecoder> make_decoder(int which) {
  if (which == 0) return webrtc::VP8Decoder::Create();
  return std::make_unique<Vp8Decoder>();
}

void run(benchmark::State& state, const Size& size) {
  const int which = static_cast<int>(state.range(0));
  const int cores = static_cast<int>(state.range(1));
  const Sequence& s = sequence(size);
  if (s.frames.empty() || s.frames.size() != s.pictures.size()) {
    state.SkipWithError("the sequence did not encode");
    return;
  }
  auto decoder = make_decoder(which);
  webrtc::VideoDecoder::Settings settings;
  settings.set_codec_type(webrtc::kVideoCodecVP8);
  settings.set_number_of_cores(cores);
  settings.set_max_render_resolution({size.width, size.height});
  if (!decoder->Configure(settings)) {
    state.SkipWithError("the decoder did not start");
    return;
  }
  Collect sink;
  decoder->RegisterDecodeCompleteCallback(&sink);

  // Once through, untimed, for the picture's quality.
  double psnr = 0;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    sink.last = nullptr;
    if (decoder->Decode(s.frames[i], false, 0) != WEBRTC_VIDEO_CODEC_OK || !sink.last) {
      state.SkipWithError("a frame did not decode");
      return;
    }
    psnr += webrtc::I420PSNR(*s.pictures[i], *sink.last->ToI420());
  }
  // An iteration decodes the whole sequence, so that every figure has the same mix of key and
  // delta frames.
  for (auto _ : state)
    for (const auto& frame : s.frames) decoder->Decode(frame, false, 0);
  decoder->Release();
  // CPU time per decoded frame.
  state.counters["cpu_per_frame"] =
      benchmark::Counter(double(state.iterations()) * double(s.frames.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["psnr"] = psnr / double(s.frames.size());
  size_t bytes = 0;
  for (const auto& f : s.frames) bytes += f.size();
  state.counters["kbps"] = double(bytes) * 8.0 / 1000.0 * kFps / double(s.frames.size());
}

void BM_Vp8Decode720p(benchmark::State& state) { run(state, {1280, 720, 1500}); }
void BM_Vp8Decode180p(benchmark::State& state) { run(state, {320, 180, 150}); }

BENCHMARK(BM_Vp8Decode720p)
    ->ArgNames({"decoder", "cores"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vp8Decode180p)
    ->ArgNames({"decoder", "cores"})
    ->ArgsProduct({{0, 1}, {1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brenthal
