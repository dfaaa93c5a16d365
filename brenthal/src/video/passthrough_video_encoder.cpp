/*
 * Offers libwebrtc an encoder that compresses nothing: it takes access units already encoded by
 * the producer out of native frame buffers and passes them to the packetiser with the metadata
 * each codec needs. The factory picks it by codec name. In `Encode`, a frame passes the buffer and
 * codec checks, leaves pending target rates with the producer, and must then be a key frame or
 * follow the previous frame without a gap. AV1 bytes are also normalised before sending. Key
 * frames cannot be made here, so they are requested through the flag in the buffer.
 */
#include "brenthal/src/video/passthrough_video_encoder.h"

#include <cstring>
#include <mutex>

#include "api/video/video_frame.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"
#include "brenthal/src/video/av1_obus.h"
#include "brenthal/src/video/encoded_video_frame_buffer_native.h"
#include "modules/video_coding/include/video_codec_interface.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "modules/video_coding/svc/scalable_video_controller_no_layering.h"
#include "rtc_base/logging.h"

namespace brenthal {
namespace {

// There is no default case, so a compiler can warn about an unhandled enumerator. A value outside
// the enum ends as generic, which matches no encoder the factory makes.
webrtc::VideoCodecType codec_type_of(EncodedCodec codec) {
  switch (codec) {
    case EncodedCodec::H264:
      return webrtc::kVideoCodecH264;
    case EncodedCodec::H265:
      return webrtc::kVideoCodecH265;
    case EncodedCodec::VP8:
      return webrtc::kVideoCodecVP8;
    case EncodedCodec::VP9:
      return webrtc::kVideoCodecVP9;
    case EncodedCodec::AV1:
      return webrtc::kVideoCodecAV1;
  }
  return webrtc::kVideoCodecGeneric;
}

std::vector<webrtc::SdpVideoFormat> passthrough_formats() {
  webrtc::SdpVideoFormat av1("AV1", {{"profile", "0"}, {"level-idx", "5"}, {"tier", "0"}});
  // Matches the single AV1 mode that `QueryCodecSupport` accepts.
  av1.scalability_modes = {webrtc::ScalabilityMode::kL1T1};
  return {webrtc::SdpVideoFormat("VP8"),
          webrtc::SdpVideoFormat("VP9", {{"profile-id", "0"}}),
          av1,
          webrtc::SdpVideoFormat("H264", {{"profile-level-id", "42e01f"},
                                          {"level-asymmetry-allowed", "1"},
                                          {"packetization-mode", "1"}}),
          webrtc::SdpVideoFormat("H265"),
          webrtc::SdpVideoFormat("HEVC")};
}

// The rate fields are guarded by the mutex; the callback, layering and continuity state are not,
// so calls that touch them must not overlap.
class PassthroughVideoEncoder final : public webrtc::VideoEncoder {
 public:
  explicit PassthroughVideoEncoder(webrtc::SdpVideoFormat format)
      : format_(std::move(format)), codec_type_(codec_type_of_name(format_.name)) {}

  int InitEncode(const webrtc::VideoCodec* settings, const Settings&) override {
    if (!settings || settings->codecType != codec_type_) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    settings_ = *settings;
    // A header cached under the earlier configuration must not be put in front of key frames of
    // the new one.
    sequence_header_.clear();
    layering_ = std::make_unique<webrtc::ScalableVideoControllerNoLayering>();
    // Fills in a mode for AV1 when none was configured, in line with the controller without layers
    // made above.
    if (codec_type_ == webrtc::kVideoCodecAV1 && !settings_.GetScalabilityMode()) {
      settings_.SetScalabilityMode(webrtc::ScalabilityMode::kL1T1);
    }
    return WEBRTC_VIDEO_CODEC_OK;
  }

  int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override {
    // Borrowed, not owned: it must stay valid until `Release` or another registration replaces it.
    // After `Release`, `Encode` reports itself uninitialised.
    callback_ = callback;
    return WEBRTC_VIDEO_CODEC_OK;
  }
  int32_t Release() override {
    callback_ = nullptr;
    return WEBRTC_VIDEO_CODEC_OK;
  }

  // The rates are parked here because the producer's shared state is reachable only through a
  // buffer; the next `Encode` that accepts its buffer takes them over.
  void SetRates(const RateControlParameters& parameters) override {
    std::lock_guard lock(mutex_);
    target_bitrate_ = parameters.bitrate.get_sum_bps();
    target_framerate_ = parameters.framerate_fps;
    rates_pending_ = true;
  }

  EncoderInfo GetEncoderInfo() const override {
    EncoderInfo info;
    info.implementation_name = "pre-encoded passthrough";
    // Lets libwebrtc hand over the native buffer itself. Converting it to I420 would lose the
    // encoded bytes and leave a black picture.
    info.supports_native_handle = true;
    // Finished bytes cannot be rescaled, so quality-based scaling is turned off.
    info.scaling_settings = webrtc::VideoEncoder::ScalingSettings::kOff;
    // Keeps libwebrtc's own frame dropper away from this stream, where each dropped frame would
    // leave a gap and hold back deltas until a key frame.
    info.has_trusted_rate_controller = true;
    info.is_hardware_accelerated = false;
    info.supports_simulcast = false;
    info.preferred_pixel_formats = {webrtc::VideoFrameBuffer::Type::kNative};
    return info;
  }

  int32_t Encode(const webrtc::VideoFrame& frame,
                 const std::vector<webrtc::VideoFrameType>* frame_types) override;

 private:
  void report_dropped(const webrtc::VideoFrame& frame) {
    callback_->OnDroppedFrame(webrtc::EncodedImageCallback::DropReason::kDroppedByEncoder);
    (void)frame;
  }
  void fill_codec_specific_info(webrtc::CodecSpecificInfo& info, bool key,
                                const EncodedVideoFrameBuffer& buffer);

  const webrtc::SdpVideoFormat format_;
  const webrtc::VideoCodecType codec_type_;
  webrtc::VideoCodec settings_{};
  webrtc::EncodedImageCallback* callback_ = nullptr;
  std::unique_ptr<webrtc::ScalableVideoControllerNoLayering> layering_ =
      std::make_unique<webrtc::ScalableVideoControllerNoLayering>();
  // The last sequence header seen in an AV1 frame, kept for key frames that arrive without one.
  std::vector<uint8_t> sequence_header_;
  std::mutex mutex_;
  int64_t target_bitrate_ = 0;   // guarded by mutex_
  double target_framerate_ = 0;  // guarded by mutex_
  bool rates_pending_ = false;   // guarded by mutex_
  // True while the frames passed on form an unbroken chain from a key frame.
  bool in_sync_ = false;
  bool has_previous_ = false;
  // The source and number stamped on the last frame examined, whether it was sent or dropped.
  uint64_t previous_source_ = 0;
  uint64_t previous_number_ = 0;
};

// Errors and drops differ: a held delta is reported to the callback and returns OK, while a frame
// that cannot be used returns an error code.
int32_t PassthroughVideoEncoder::Encode(const webrtc::VideoFrame& frame,
                                        const std::vector<webrtc::VideoFrameType>* frame_types) {
  if (!callback_) {
    RTC_LOG(LS_ERROR) << "PassthroughVideoEncoder callback is not registered";
    return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  }
  auto* buffer = EncodedVideoFrameBuffer::from(frame.video_frame_buffer().get());
  if (!buffer) {
    RTC_LOG(LS_ERROR) << "PassthroughVideoEncoder received a non-encoded frame buffer";
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (codec_type_of(buffer->codec()) != codec_type_) {
    RTC_LOG(LS_ERROR) << "PassthroughVideoEncoder frame codec does not match sender codec";
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }
  {
    std::unique_lock lock(mutex_);
    // Clears the flag while copying the rates, so one `SetRates` is published once.
    const bool pending = std::exchange(rates_pending_, false);
    const int64_t bitrate = target_bitrate_;
    const double framerate = target_framerate_;
    // Released before the producer's mutex is taken, so the two locks are never held together
    // here.
    lock.unlock();
    if (pending && buffer->rate_control()) {
      std::lock_guard rates(buffer->rate_control()->mutex);
      buffer->rate_control()->has_target = true;
      buffer->rate_control()->target_bitrate = bitrate;
      buffer->rate_control()->target_framerate = framerate;
    }
  }
  const bool key = buffer->kind() == EncodedFrameKind::Key;
  if (frame_types && !key) {
    for (auto type : *frame_types) {
      // A delta cannot be turned into a key frame, so the request goes to the producer and this
      // frame carries on. Raising the flag twice has no further effect.
      if (type == webrtc::VideoFrameType::kVideoFrameKey) buffer->request_key_frame();
    }
  }
  // The source must match as well as the number, since each source may count on its own. After
  // frame 7, frame 8 of the same source continues the chain and frame 9 does not.
  const bool continuous = has_previous_ && buffer->source_id() == previous_source_ &&
                          buffer->frame_number() == previous_number_ + 1;
  has_previous_ = true;
  previous_source_ = buffer->source_id();
  previous_number_ = buffer->frame_number();
  const bool was = in_sync_;
  // A key frame restores the chain whatever came before. If 8 is lost, deltas 9 and 10 are both
  // held, although 10 follows 9, because `was` is already false by then.
  in_sync_ = key || (was && continuous);
  if (was && !in_sync_) {
    RTC_LOG(LS_INFO) << "PassthroughVideoEncoder: frame gap before encoder; holding delta frames "
                        "until the next keyframe";
  }
  if (!in_sync_) {
    // Repeated for every held delta, so a request made through an earlier buffer need not have
    // been answered.
    buffer->request_key_frame();
    report_dropped(frame);
    return WEBRTC_VIDEO_CODEC_OK;
  }
  if (!buffer->data() || buffer->data()->size() == 0) {
    RTC_LOG(LS_ERROR) << "PassthroughVideoEncoder received an empty frame";
    // The receiver will miss this frame, so the deltas after it are held and ask for a key frame.
    in_sync_ = false;
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }

  // Other codecs share the buffer's bytes without a copy; AV1 replaces this with a repaired copy,
  // leaving the original untouched.
  rtc::scoped_refptr<webrtc::EncodedImageBufferInterface> payload = buffer->data();
  if (codec_type_ == webrtc::kVideoCodecAV1) {
    std::vector<uint8_t> bytes(buffer->data()->data(),
                               buffer->data()->data() + buffer->data()->size());
    bytes = normalize_av1_payload(std::move(bytes));
    // Checked before the cached header is added: a header alone is no frame.
    if (bytes.empty() || !has_av1_obus(bytes)) {
      RTC_LOG(LS_ERROR) << "PassthroughVideoEncoder received an AV1 frame that WebRTC cannot "
                           "packetize";
      in_sync_ = false;
      return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    }
    // Any frame that carries a header refreshes the cache, deltas included. A key frame with
    // neither its own header nor a cached one goes out as it is.
    if (auto header = extract_av1_sequence_header(bytes); !header.empty()) {
      sequence_header_ = std::move(header);
    } else if (key && !sequence_header_.empty()) {
      bytes = prepend_av1_sequence_header(std::move(bytes), sequence_header_);
    }
    payload = webrtc::EncodedImageBuffer::Create(bytes.data(), bytes.size());
  }

  webrtc::EncodedImage image;
  // The size is what the producer declared; it is not read from the bitstream.
  image._encodedWidth = static_cast<uint32_t>(buffer->width());
  image._encodedHeight = static_cast<uint32_t>(buffer->height());
  image.SetTimestamp(frame.timestamp());
  image.ntp_time_ms_ = frame.ntp_time_ms();
  image.rotation_ = frame.rotation();
  if (frame.color_space()) image.SetColorSpace(*frame.color_space());
  image.capture_time_ms_ = frame.render_time_ms();
  image._frameType =
      key ? webrtc::VideoFrameType::kVideoFrameKey : webrtc::VideoFrameType::kVideoFrameDelta;
  image.content_type_ = webrtc::VideoContentType::UNSPECIFIED;
  // Marks the quantiser as unknown, since the bitstream is not parsed for it.
  image.qp_ = -1;
  image.timing_.flags = webrtc::VideoSendTiming::kInvalid;
  image.SetEncodedData(payload);

  webrtc::CodecSpecificInfo info;
  fill_codec_specific_info(info, key, *buffer);
  const auto result = callback_->OnEncodedImage(image, &info);
  if (result.error != webrtc::EncodedImageCallback::Result::OK) {
    RTC_LOG(LS_ERROR) << "PassthroughVideoEncoder callback failed " << result.error;
    // The frame may not have gone out, so later deltas have nothing certain to refer to and wait
    // for a key frame.
    in_sync_ = false;
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  return WEBRTC_VIDEO_CODEC_OK;
}

void PassthroughVideoEncoder::fill_codec_specific_info(webrtc::CodecSpecificInfo& info, bool key,
                                                       const EncodedVideoFrameBuffer& buffer) {
  // Clears the union first, so that codec fields not set below hold zero instead of leftovers.
  std::memset(&info.codecSpecific, 0, sizeof info.codecSpecific);
  info.codecType = codec_type_;
  info.end_of_picture = true;
  switch (codec_type_) {
    case webrtc::kVideoCodecVP8:
      info.codecSpecific.VP8.nonReference = false;
      info.codecSpecific.VP8.temporalIdx = 0;
      info.codecSpecific.VP8.layerSync = false;
      // Means that no key index is signalled.
      info.codecSpecific.VP8.keyIdx = -1;
      break;
    case webrtc::kVideoCodecVP9: {
      auto& vp9 = info.codecSpecific.VP9;
      vp9.first_frame_in_picture = true;
      vp9.inter_pic_predicted = !key;
      // In non-flexible mode the references come from the group-of-frames description below: one
      // frame long, each picture predicted from the one just before it (a distance of 1).
      vp9.flexible_mode = false;
      // The stream structure, resolution included, travels with key frames, so a receiver can
      // start at any of them.
      vp9.ss_data_available = key;
      vp9.temporal_idx = 0;
      vp9.temporal_up_switch = true;
      vp9.inter_layer_predicted = false;
      vp9.gof_idx = 0;
      vp9.num_spatial_layers = 1;
      vp9.first_active_layer = 0;
      vp9.spatial_layer_resolution_present = key;
      vp9.width[0] = static_cast<uint16_t>(buffer.width());
      vp9.height[0] = static_cast<uint16_t>(buffer.height());
      vp9.gof.num_frames_in_gof = 1;
      vp9.gof.temporal_idx[0] = 0;
      vp9.gof.temporal_up_switch[0] = true;
      vp9.gof.num_ref_pics[0] = 1;
      vp9.gof.pid_diff[0][0] = 1;
      // A key frame refers to nothing; a delta refers to one picture, one back.
      vp9.num_ref_pics = key ? 0 : 1;
      vp9.p_diff[0] = key ? 0 : 1;
      break;
    }
    case webrtc::kVideoCodecAV1: {
      // Held and rejected frames return before this point, so the controller advances only for
      // frames about to be passed on.
      auto configs = layering_->NextFrameConfig(key);
      if (!configs.empty()) {
        info.generic_frame_info = layering_->OnEncodeDone(configs[0]);
        // The template structure, which the frame information of later deltas relies on, goes out
        // with key frames.
        if (configs[0].IsKeyframe()) info.template_structure = layering_->DependencyStructure();
      }
      break;
    }
    case webrtc::kVideoCodecH264:
      // Agrees with the packetization-mode of 1 in the advertised H264 format.
      info.codecSpecific.H264.packetization_mode = webrtc::H264PacketizationMode::NonInterleaved;
      break;
    default:
      break;
  }
}

}  // namespace

// Matching is exact and case-sensitive: "h264" gives generic, which the factory refuses. H265 and
// HEVC are two names for one type.
webrtc::VideoCodecType codec_type_of_name(const std::string& name) {
  if (name == "H264") return webrtc::kVideoCodecH264;
  if (name == "H265" || name == "HEVC") return webrtc::kVideoCodecH265;
  if (name == "VP8") return webrtc::kVideoCodecVP8;
  if (name == "VP9") return webrtc::kVideoCodecVP9;
  if (name == "AV1") return webrtc::kVideoCodecAV1;
  return webrtc::kVideoCodecGeneric;
}

PassthroughVideoEncoderFactory::PassthroughVideoEncoderFactory()
    : formats_(passthrough_formats()) {}

webrtc::VideoEncoderFactory::CodecSupport PassthroughVideoEncoderFactory::QueryCodecSupport(
    const webrtc::SdpVideoFormat& format, absl::optional<std::string> scalability_mode) const {
  const auto type = codec_type_of_name(format.name);
  if (type == webrtc::kVideoCodecGeneric) return {false, false};
  for (const auto& f : formats_) {
    // Compares codec types only, so parameters such as a profile do not affect the answer.
    if (codec_type_of_name(f.name) != type) continue;
    // For AV1, a named mode other than L1T1, such as L1T2, is refused; no mode at all is accepted.
    if (format.name == "AV1" && scalability_mode && *scalability_mode != "L1T1") {
      return {false, false};
    }
    return {true, true};
  }
  return {false, false};
}

std::unique_ptr<webrtc::VideoEncoder> PassthroughVideoEncoderFactory::CreateVideoEncoder(
    const webrtc::SdpVideoFormat& format) {
  const auto type = codec_type_of_name(format.name);
  if (type == webrtc::kVideoCodecGeneric) return nullptr;
  for (const auto& f : formats_) {
    if (codec_type_of_name(f.name) == type) {
      // Receives the caller's format, not the listed one, so negotiated parameters are kept.
      return std::make_unique<PassthroughVideoEncoder>(format);
    }
  }
  return nullptr;
}

}  // namespace brenthal
