/*
 * Tells libwebrtc which video formats can be received and builds the decoder for a chosen one.
 * Whether H.264 works is asked once, at construction, and kept in a flag that gates both the
 * advertised list and the creation of decoders, so the two agree. Support queries are answered
 * from that same list.
 */
#include "brenthal/src/video/video_decoder_factory.h"

#include "absl/strings/match.h"
#include "api/video_codecs/video_codec.h"
#include "brenthal/src/video/vp8_decoder.h"
#include "loaders/ffmpeg/ffmpeg_library.h"
#include "modules/video_coding/codecs/h264/include/h264.h"
#include "modules/video_coding/codecs/vp9/include/vp9.h"
#include "rtc_base/logging.h"

namespace brenthal {
namespace {

// Asks FFmpeg whether it has the H.264 decoder without keeping it loaded: the libraries are
// opened for good only when an H.264 stream comes.
bool probe_h264() {
  if (!webrtc::H264Decoder::IsSupported()) {
    RTC_LOG(LS_WARNING) << "Internal H264 decoder not compiled in (WEBRTC_USE_H264 off)";
    return false;
  }
  // Asked second, so that FFmpeg is not opened at all when libwebrtc was built without its H.264
  // decoder.
  if (!orvix_ffmpeg::has_h264_decoder()) {
    RTC_LOG(LS_WARNING) << "FFmpeg could not be loaded or lacks the H.264 decoder";
    return false;
  }
  return true;
}

}  // namespace

VideoDecoderFactory::VideoDecoderFactory() : h264_available_(probe_h264()) {
  if (!h264_available_)
    RTC_LOG(LS_WARNING) << "Internal H264 decoder is unavailable, not advertising its formats";
}

std::vector<webrtc::SdpVideoFormat> VideoDecoderFactory::GetSupportedFormats() const {
  std::vector<webrtc::SdpVideoFormat> formats{webrtc::SdpVideoFormat("VP8")};
  for (auto& f : webrtc::SupportedVP9DecoderCodecs()) formats.push_back(std::move(f));
  if (h264_available_)
    for (auto& f : webrtc::SupportedH264DecoderCodecs()) formats.push_back(std::move(f));
  return formats;
}

webrtc::VideoDecoderFactory::CodecSupport VideoDecoderFactory::QueryCodecSupport(
    const webrtc::SdpVideoFormat& format, bool reference_scaling) const {
  // Only VP9 and AV1 get past this test with reference scaling; VP8, for instance, gets the
  // default, unsupported answer. AV1 is then still refused below, because the list has no AV1
  // format.
  if (reference_scaling) {
    auto type = webrtc::PayloadStringToCodecType(format.name);
    if (type != webrtc::kVideoCodecVP9 && type != webrtc::kVideoCodecAV1) return {};
  }
  return {format.IsCodecInList(GetSupportedFormats()), false};
}

std::unique_ptr<webrtc::VideoDecoder> VideoDecoderFactory::CreateVideoDecoder(
    const webrtc::SdpVideoFormat& format) {
  // Only the name is compared, ignoring case. The format's parameters play no part, so every VP9
  // profile leads to the same decoder.
  if (absl::EqualsIgnoreCase(format.name, "VP8")) return std::make_unique<Vp8Decoder>();
  if (absl::EqualsIgnoreCase(format.name, "VP9")) return webrtc::VP9Decoder::Create();
  if (h264_available_ && absl::EqualsIgnoreCase(format.name, "H264"))
    return webrtc::H264Decoder::Create();
  RTC_LOG(LS_ERROR) << "No VideoDecoder found for " << format.name;
  return nullptr;
}

}  // namespace brenthal
