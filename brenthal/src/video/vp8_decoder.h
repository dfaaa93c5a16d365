// The VP8 decoder every peer connection gets: libvpx on one thread, without its
// post-processing.
//
// libwebrtc's own VP8 decoder on x86 asks libvpx for post-processing on every frame. Above
// 320x240 that is only the multi-frame quality enhancement, which acts on the rare frame whose
// quantizer jumps up from a fine one; on every other frame libvpx copies the picture whole into
// a second one before libwebrtc copies it again into the pooled frame. At 320x240 and below it
// also deblocks and smooths block edges. Neither brings the picture closer to what was sent:
// against the source, a 720p camera-like stream at 1.5 Mbit/s decoded 0.01 dB worse with it
// and a 320x180 one at 150 kbit/s 0.05 dB worse, for about a fifth more CPU a 720p frame and
// four fifths more a 180p one (brenthal_bench BM_Vp8Decode720p, BM_Vp8Decode180p). This
// decoder hands out libvpx's picture itself, copied once into a pooled buffer, and otherwise
// answers libwebrtc as its own decoder does: it waits for a key frame, reports a decode error
// after 30 frames decoded on top of a loss, and gives each frame its quantizer.
//
// Owned by libwebrtc's receive stream, which makes every call on its decoding sequence.
// Bridge-internal.
#pragma once

#include <cstdint>
#include <memory>

#include "api/video/encoded_image.h"
#include "api/video_codecs/video_decoder.h"
#include "common_video/include/video_frame_buffer_pool.h"

struct vpx_codec_ctx;
struct vpx_image;

namespace brenthal {

class Vp8Decoder final : public webrtc::VideoDecoder {
 public:
  Vp8Decoder();
  ~Vp8Decoder() override;

  bool Configure(const Settings& settings) override;
  int32_t Decode(const webrtc::EncodedImage& input_image, bool missing_frames,
                 int64_t render_time_ms) override;
  int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) override;
  int32_t Release() override;
  DecoderInfo GetDecoderInfo() const override;
  const char* ImplementationName() const override;

 private:
  struct ContextDeleter {
    void operator()(vpx_codec_ctx* context) const;
  };

  // Leaves libvpx's frame of `timestamp` in a pooled buffer and hands it on.
  int32_t return_frame(const vpx_image* image, uint32_t timestamp, int qp,
                       const webrtc::ColorSpace* color_space);

  std::unique_ptr<vpx_codec_ctx, ContextDeleter> context_;
  webrtc::VideoFrameBufferPool buffer_pool_;
  webrtc::DecodedImageCallback* callback_ = nullptr;
  bool key_frame_required_ = true;
  // Frames decoded since the first loss after the last key frame; -1 without a loss.
  int propagation_count_ = -1;
};

}  // namespace brenthal
