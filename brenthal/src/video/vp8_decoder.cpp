#include "brenthal/src/video/vp8_decoder.h"

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "libyuv/planar_functions.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/logging.h"
#include "vpx/vp8dx.h"
#include "vpx/vpx_decoder.h"

namespace brenthal {
namespace {

// Frames decoded on top of a loss before a key frame is asked for, as libwebrtc's decoder does.
constexpr int kErrorPropagationFrames = 30;
// libvpx reads its "deadline" as a mode: 1 is real time, decode without delay.
constexpr long kDeadlineRealtime = 1;  // NOLINT(runtime/int): libvpx's type
// Decoded frames that may be held downstream at once, as libwebrtc's decoder allows.
constexpr size_t kMaxPooledFrames = 300;

}  // namespace

void Vp8Decoder::ContextDeleter::operator()(vpx_codec_ctx* context) const {
  vpx_codec_destroy(context);
  delete context;
}

Vp8Decoder::Vp8Decoder() : buffer_pool_(/*zero_initialize=*/false, kMaxPooledFrames) {}

Vp8Decoder::~Vp8Decoder() { Release(); }

bool Vp8Decoder::Configure(const Settings& settings) {
  Release();
  auto context = std::unique_ptr<vpx_codec_ctx, ContextDeleter>(new vpx_codec_ctx_t{});
  // One thread: libvpx splits a VP8 frame only across token partitions, and libwebrtc's
  // encoders send one.
  vpx_codec_dec_cfg_t config{.threads = 1, .w = 0, .h = 0};
  if (vpx_codec_dec_init(context.get(), vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK) {
    RTC_LOG(LS_ERROR) << "libvpx's VP8 decoder did not start";
    // The context holds nothing to destroy.
    delete context.release();
    return false;
  }
  if (auto size = settings.buffer_pool_size(); size && !buffer_pool_.Resize(*size)) return false;
  context_ = std::move(context);
  key_frame_required_ = true;
  propagation_count_ = -1;
  return true;
}

int32_t Vp8Decoder::Decode(const webrtc::EncodedImage& input_image, bool missing_frames,
                           int64_t /*render_time_ms*/) {
  if (!context_ || !callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  // A failure does not count towards a key frame request: it is asked for on its own.
  auto fail = [this](int32_t code) {
    if (propagation_count_ > 0) propagation_count_ = 0;
    return code;
  };
  if (input_image.data() == nullptr && input_image.size() > 0)
    return fail(WEBRTC_VIDEO_CODEC_ERR_PARAMETER);

  const bool key = input_image._frameType == webrtc::VideoFrameType::kVideoFrameKey;
  if (key_frame_required_) {
    if (!key) return WEBRTC_VIDEO_CODEC_ERROR;
    key_frame_required_ = false;
  }
  if (key)
    propagation_count_ = -1;
  else if (missing_frames && propagation_count_ == -1)
    propagation_count_ = 0;
  if (propagation_count_ >= 0) ++propagation_count_;

  vpx_codec_iter_t iter = nullptr;
  if (missing_frames) {
    // No data tells libvpx that frames were lost.
    if (vpx_codec_decode(context_.get(), nullptr, 0, nullptr, kDeadlineRealtime) != VPX_CODEC_OK)
      return fail(WEBRTC_VIDEO_CODEC_ERROR);
    vpx_codec_get_frame(context_.get(), &iter);
    iter = nullptr;
  }
  // An empty frame asks libvpx to conceal the whole picture.
  const uint8_t* data = input_image.size() == 0 ? nullptr : input_image.data();
  if (vpx_codec_decode(context_.get(), data, static_cast<unsigned int>(input_image.size()), nullptr,
                       kDeadlineRealtime) != VPX_CODEC_OK)
    return fail(WEBRTC_VIDEO_CODEC_ERROR);

  const vpx_image_t* image = vpx_codec_get_frame(context_.get(), &iter);
  int qp = 0;
  vpx_codec_control(context_.get(), VPXD_GET_LAST_QUANTIZER, &qp);
  const int32_t result = return_frame(image, input_image.Timestamp(), qp, input_image.ColorSpace());
  if (result < 0) return fail(result);
  if (result != WEBRTC_VIDEO_CODEC_OK) return result;
  if (propagation_count_ > kErrorPropagationFrames) return fail(WEBRTC_VIDEO_CODEC_ERROR);
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t Vp8Decoder::return_frame(const vpx_image_t* image, uint32_t timestamp, int qp,
                                 const webrtc::ColorSpace* color_space) {
  // No picture from a good decode: the frame is not for showing.
  if (image == nullptr) return WEBRTC_VIDEO_CODEC_NO_OUTPUT;
  const int width = static_cast<int>(image->d_w);
  const int height = static_cast<int>(image->d_h);
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = buffer_pool_.CreateI420Buffer(width, height);
  // Every pooled buffer is still held downstream.
  if (!buffer) return WEBRTC_VIDEO_CODEC_NO_OUTPUT;
  // libvpx keeps its picture as a reference for the next frames, so it is copied out.
  libyuv::I420Copy(image->planes[VPX_PLANE_Y], image->stride[VPX_PLANE_Y],
                   image->planes[VPX_PLANE_U], image->stride[VPX_PLANE_U],
                   image->planes[VPX_PLANE_V], image->stride[VPX_PLANE_V], buffer->MutableDataY(),
                   buffer->StrideY(), buffer->MutableDataU(), buffer->StrideU(),
                   buffer->MutableDataV(), buffer->StrideV(), width, height);
  webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                 .set_video_frame_buffer(buffer)
                                 .set_timestamp_rtp(timestamp)
                                 .set_color_space(color_space)
                                 .build();
  callback_->Decoded(frame, absl::nullopt, static_cast<uint8_t>(qp));
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t Vp8Decoder::RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) {
  callback_ = callback;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t Vp8Decoder::Release() {
  context_.reset();
  buffer_pool_.Release();
  return WEBRTC_VIDEO_CODEC_OK;
}

webrtc::VideoDecoder::DecoderInfo Vp8Decoder::GetDecoderInfo() const {
  return {.implementation_name = "libvpx", .is_hardware_accelerated = false};
}

const char* Vp8Decoder::ImplementationName() const { return "libvpx"; }

}  // namespace brenthal
