/*
 * Chooses the video encoder for a sender from its format's backend preference, the registered
 * backends and libwebrtc's software encoders. The outer factory checks the format against the
 * advertised list and wraps a simulcast adapter around the internal factory, which the adapter
 * then asks for the real encoders, one per stream. The internal factory reads the preference,
 * strips it from the format, tries the matching backends and otherwise falls back to a default
 * choice. A preencoded preference is the exception and ends without an encoder. Encoders for other
 * senders are wrapped in a guard that drops pre-encoded frames.
 */
#include "brenthal/src/video/video_encoder_factory.h"

#include <cstdlib>

#include <atomic>

#include "absl/strings/match.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_encoder_factory_template.h"
#include "api/video_codecs/video_encoder_factory_template_libvpx_vp8_adapter.h"
#include "api/video_codecs/video_encoder_factory_template_libvpx_vp9_adapter.h"
#include "api/video_codecs/video_encoder_factory_template_open_h264_adapter.h"
#include "brenthal/src/video/encoded_video_frame_buffer_native.h"
#include "brenthal/src/video/encoder_threads.h"
#include "brenthal/src/video/passthrough_video_encoder.h"
#include "media/engine/simulcast_encoder_adapter.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/logging.h"

namespace brenthal {
namespace {

// libwebrtc's software encoders of this build, in order of preference.
using SoftwareFactory =
    webrtc::VideoEncoderFactoryTemplate<webrtc::LibvpxVp8EncoderTemplateAdapter,
                                        webrtc::OpenH264EncoderTemplateAdapter,
                                        webrtc::LibvpxVp9EncoderTemplateAdapter>;

bool is_hardware_kind(VideoEncoderBackend kind) {
  return kind == VideoEncoderBackend::Hardware || kind == VideoEncoderBackend::Nvenc ||
         kind == VideoEncoderBackend::Vaapi || kind == VideoEncoderBackend::VideoToolbox;
}

// Rule M: an entry serves a preference of its own kind, and "hardware" takes any hardware kind.
bool entry_matches(VideoEncoderBackend kind, VideoEncoderBackend wanted) {
  // The rule runs one way: an nvenc entry serves a wish for "hardware", but an entry registered as
  // Hardware does not serve a wish for "nvenc".
  return kind == wanted || (wanted == VideoEncoderBackend::Hardware && is_hardware_kind(kind));
}

// Pass-through formats are compared by codec name alone, so parameters such as the H.264 profile
// do not matter to them. Other backends must match by IsSameCodec, which also compares the
// parameters that tell variants of a codec apart.
bool entry_format_hits(const BackendEntry& entry, const webrtc::SdpVideoFormat& candidate,
                       const webrtc::SdpVideoFormat& wanted) {
  if (entry.kind == VideoEncoderBackend::PreEncoded)
    return codec_names_match(candidate.name, wanted.name);
  return candidate.IsSameCodec(wanted);
}

// The software format `format` stands for: the same codec, else the same codec name.
std::optional<webrtc::SdpVideoFormat> match_software(const webrtc::SdpVideoFormat& format) {
  // Two passes, so that an exact variant wins over an earlier entry that merely shares the name.
  // An H.264 format whose profile is not listed still gets the first H.264 entry from the second
  // pass.
  auto formats = SoftwareFactory().GetSupportedFormats();
  for (const auto& f : formats)
    if (f.IsSameCodec(format)) return f;
  for (const auto& f : formats)
    if (absl::EqualsIgnoreCase(f.name, format.name)) return f;
  return std::nullopt;
}

// Only logs; the variable has no influence on the choice of encoder. The comparison is
// case-sensitive, so "NVENC" is reported as invalid, and an unset variable is passed over
// silently.
void warn_about_preferred_hardware_encoder() {
  const char* value = std::getenv("LIVEKIT_PREFERRED_HW_ENCODER");
  if (!value) return;
  std::string_view v(value);
  if (v == "nvenc")
    RTC_LOG(LS_WARNING) << "LIVEKIT_PREFERRED_HW_ENCODER=nvenc requested, but NVENC support is not "
                           "compiled in; falling back to other encoders.";
  else if (v == "vaapi")
    RTC_LOG(LS_WARNING) << "LIVEKIT_PREFERRED_HW_ENCODER=vaapi requested, but VAAPI support is not "
                           "compiled in; falling back to other encoders.";
  else
    RTC_LOG(LS_WARNING) << "Ignoring invalid LIVEKIT_PREFERRED_HW_ENCODER=\"" << v
                        << "\"; expected \"nvenc\" or \"vaapi\".";
}

// Whether the guard's warning has been given in this process.
std::atomic<bool> guard_warned{false};

// Wraps every real encoder, so that a pre-encoded access unit that reaches it (a preencoded
// sender before libwebrtc has switched it onto the pass-through encoder) is dropped, not fed to
// it. Everything else passes straight through.
class EncodedFrameGuardEncoder final : public webrtc::VideoEncoder {
 public:
  explicit EncodedFrameGuardEncoder(std::unique_ptr<webrtc::VideoEncoder> wrapped)
      : wrapped_(std::move(wrapped)) {}

  void SetFecControllerOverride(webrtc::FecControllerOverride* o) override {
    wrapped_->SetFecControllerOverride(o);
  }
  int InitEncode(const webrtc::VideoCodec* codec, const Settings& settings) override {
    // The adjusted settings are computed from the codec, which cannot be dereferenced when null,
    // so a null codec goes on with the settings untouched and the wrapped encoder decides the
    // result.
    if (!codec) return wrapped_->InitEncode(codec, settings);
    return wrapped_->InitEncode(codec, encoder_settings_for(*codec, settings));
  }
  int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override {
    return wrapped_->RegisterEncodeCompleteCallback(callback);
  }
  int32_t Release() override { return wrapped_->Release(); }
  int32_t Encode(const webrtc::VideoFrame& frame,
                 const std::vector<webrtc::VideoFrameType>* frame_types) override {
    if (EncodedVideoFrameBuffer::from(frame.video_frame_buffer().get())) {
      // The exchange tests and sets in one atomic step, so among guards running on several threads
      // just one logs the warning.
      if (!guard_warned.exchange(true)) {
        RTC_LOG(LS_WARNING) << "Dropping pre-encoded access unit sent to a non pass-through "
                               "encoder; waiting for the sender to switch onto the pass-through "
                               "backend";
      }
      // Success is returned although nothing was encoded, so the caller sees no encoder failure
      // while the switch to pass-through is pending.
      return WEBRTC_VIDEO_CODEC_OK;
    }
    return wrapped_->Encode(frame, frame_types);
  }
  void SetRates(const RateControlParameters& parameters) override {
    wrapped_->SetRates(parameters);
  }
  void OnPacketLossRateUpdate(float rate) override { wrapped_->OnPacketLossRateUpdate(rate); }
  void OnRttUpdate(int64_t rtt_ms) override { wrapped_->OnRttUpdate(rtt_ms); }
  void OnLossNotification(const LossNotification& n) override { wrapped_->OnLossNotification(n); }
  // Passed on unchanged, so libwebrtc sees the capabilities of the wrapped encoder and not of a
  // wrapper.
  EncoderInfo GetEncoderInfo() const override { return wrapped_->GetEncoderInfo(); }

 private:
  const std::unique_ptr<webrtc::VideoEncoder> wrapped_;
};

}  // namespace

// A missing parameter, an unknown name and "auto" all give nothing, so callers treat the three
// alike, as no preference.
std::optional<VideoEncoderBackend> backend_preference_of(const webrtc::SdpVideoFormat& format) {
  auto it = format.parameters.find(std::string(kEncoderBackendKey));
  if (it == format.parameters.end()) return std::nullopt;
  return parse_backend(it->second);
}

// Works on its own copy, so the caller's format keeps the parameter. Erasing an absent key does
// nothing.
webrtc::SdpVideoFormat strip_backend_preference(webrtc::SdpVideoFormat format) {
  format.parameters.erase(std::string(kEncoderBackendKey));
  return format;
}

// Assignment replaces a tag that is already there, so a format carries one backend at most.
webrtc::SdpVideoFormat tag_backend(webrtc::SdpVideoFormat format, VideoEncoderBackend backend) {
  format.parameters[std::string(kEncoderBackendKey)] = std::string(backend_name(backend));
  return format;
}

bool codec_names_match(std::string_view a, std::string_view b) {
  auto same = [](std::string_view x, std::string_view y) {
    return absl::EqualsIgnoreCase(absl::string_view(x.data(), x.size()),
                                  absl::string_view(y.data(), y.size()));
  };
  auto hevc = [&](std::string_view n) { return same(n, "H265") || same(n, "HEVC"); };
  return same(a, b) || (hevc(a) && hevc(b));
}

// Each entry owns its factory through a unique_ptr, so the vector is filled by moving entries in;
// an initialiser list would have to copy them.
std::vector<BackendEntry> default_encoder_backends() {
  std::vector<BackendEntry> backends;
  backends.push_back(
      {VideoEncoderBackend::PreEncoded, std::make_unique<PassthroughVideoEncoderFactory>()});
  return backends;
}

// --- internal factory ------------------------------------------------------------------------

VideoEncoderFactory::InternalFactory::InternalFactory(std::vector<BackendEntry> registry)
    : registry_(std::move(registry)) {
  warn_about_preferred_hardware_encoder();
}

// Lists the software formats first, then those of real backends, then the pass-through ones that
// pass the test below. The order matters to that test, which compares against the real formats
// only.
std::vector<webrtc::SdpVideoFormat> VideoEncoderFactory::InternalFactory::GetSupportedFormats()
    const {
  auto formats = SoftwareFactory().GetSupportedFormats();
  for (const auto& entry : registry_)
    if (entry.kind != VideoEncoderBackend::PreEncoded)
      for (auto& f : entry.factory->GetSupportedFormats()) formats.push_back(std::move(f));
  // Fixes the count before pass-through formats are appended, so one of them cannot make another
  // count as known.
  const size_t real = formats.size();
  for (const auto& entry : registry_) {
    if (entry.kind != VideoEncoderBackend::PreEncoded) continue;
    for (auto& f : entry.factory->GetSupportedFormats()) {
      // "known" means a real encoder has the codec name, "listed" that the same codec with
      // matching parameters is already there. An H.264 profile that no real encoder offers is
      // known but not listed, and is added. H.265 is unknown when only the software encoders are
      // present, and is left out.
      bool known = false;
      bool listed = false;
      for (size_t i = 0; i < real; ++i) {
        known = known || codec_names_match(formats[i].name, f.name);
        listed = listed || formats[i].IsSameCodec(f);
      }
      // A format already listed is not listed twice: this libwebrtc gives a duplicated codec
      // two payload types, and codec preferences naming both then negotiate no video at all.
      if (known && !listed) formats.push_back(std::move(f));
    }
  }
  return formats;
}

// Unlike the supported formats, each entry here carries the tag of its backend, and pass-through
// is left out because it encodes nothing itself.
std::vector<webrtc::SdpVideoFormat> VideoEncoderFactory::InternalFactory::GetImplementations()
    const {
  std::vector<webrtc::SdpVideoFormat> out;
  for (const auto& entry : registry_) {
    if (entry.kind == VideoEncoderBackend::PreEncoded) continue;
    for (const auto& f : entry.factory->GetImplementations()) {
      out.push_back(tag_backend(f, entry.kind));
      // A specific kind is offered under both names, so an nvenc format appears as "nvenc" and as
      // "hardware". The first test keeps an entry of kind Hardware from getting the same tag
      // twice.
      if (entry.kind != VideoEncoderBackend::Hardware && is_hardware_kind(entry.kind))
        out.push_back(tag_backend(f, VideoEncoderBackend::Hardware));
    }
  }
  for (const auto& f : SoftwareFactory().GetSupportedFormats())
    out.push_back(tag_backend(f, VideoEncoderBackend::Software));
  return out;
}

// Asks the preferred backend first, then software, then the other real backends. A preference that
// cannot be met is therefore no refusal by itself.
webrtc::VideoEncoderFactory::CodecSupport VideoEncoderFactory::InternalFactory::QueryCodecSupport(
    const webrtc::SdpVideoFormat& format, absl::optional<std::string> scalability_mode) const {
  const auto preference = backend_preference_of(format);
  const auto wanted = strip_backend_preference(format);
  auto software_answer = [&]() -> CodecSupport {
    auto match = match_software(wanted);
    if (!match) return {};
    // The query uses the software factory's own matching format, not the caller's, because the
    // match may rest on the name alone.
    return SoftwareFactory().QueryCodecSupport(*match, scalability_mode);
  };
  // An empty optional equals no enumerator, so a sender without a preference skips both branches.
  if (preference == VideoEncoderBackend::Software) {
    if (auto answer = software_answer(); answer.is_supported) return answer;
  } else if (preference) {
    for (const auto& entry : registry_) {
      if (!entry_matches(entry.kind, *preference)) continue;
      for (const auto& f : entry.factory->GetSupportedFormats())
        if (entry_format_hits(entry, f, wanted)) return {true, is_hardware_kind(entry.kind)};
    }
  }
  auto software = software_answer();
  if (software.is_supported) return software;
  for (const auto& entry : registry_) {
    if (entry.kind == VideoEncoderBackend::PreEncoded) continue;
    for (const auto& f : entry.factory->GetSupportedFormats())
      if (f.IsSameCodec(wanted)) return {true, is_hardware_kind(entry.kind)};
  }
  return software;
}

// Tries real backends before software, in registry order. Pass-through is skipped, so a sender
// that did not ask for it is not given an encoder that expects access units.
std::unique_ptr<webrtc::VideoEncoder> VideoEncoderFactory::InternalFactory::create_default(
    const webrtc::SdpVideoFormat& format) {
  for (const auto& entry : registry_) {
    if (entry.kind == VideoEncoderBackend::PreEncoded) continue;
    for (const auto& f : entry.factory->GetSupportedFormats())
      if (f.IsSameCodec(format)) return entry.factory->CreateVideoEncoder(format);
  }
  if (auto match = match_software(format)) return SoftwareFactory().CreateVideoEncoder(*match);
  RTC_LOG(LS_ERROR) << "No VideoEncoder found for " << format.name;
  return nullptr;
}

// Works through the preference first and reaches create_default only when nothing served it. A
// null result from one backend is no failure yet: the search goes on with the next matching format
// or entry.
std::unique_ptr<webrtc::VideoEncoder> VideoEncoderFactory::InternalFactory::CreateVideoEncoder(
    const webrtc::SdpVideoFormat& format) {
  const auto preference = backend_preference_of(format);
  const auto wanted = strip_backend_preference(format);
  if (preference == VideoEncoderBackend::Software) {
    if (auto match = match_software(wanted))
      if (auto encoder = SoftwareFactory().CreateVideoEncoder(*match)) return encoder;
  } else if (preference) {
    for (const auto& entry : registry_) {
      if (!entry_matches(entry.kind, *preference)) continue;
      for (const auto& f : entry.factory->GetSupportedFormats()) {
        if (!entry_format_hits(entry, f, wanted)) continue;
        if (auto encoder = entry.factory->CreateVideoEncoder(wanted)) return encoder;
      }
    }
    // Falling back would hand access units to an encoder that expects pictures, so the search ends
    // here with null, before the default choice.
    if (*preference == VideoEncoderBackend::PreEncoded) {
      RTC_LOG(LS_ERROR) << "Pre-encoded pass-through encoder is unavailable for " << wanted.name
                        << "; refusing to fall back to a real encoder.";
      return nullptr;
    }
  }
  // Reached with a preference only after it went unserved. An unrecognised backend name has
  // already been read as no preference, so it falls back without this warning.
  if (preference)
    RTC_LOG(LS_WARNING) << "Requested video encoder backend " << backend_name(*preference)
                        << " is unavailable for " << wanted.name
                        << "; falling back to another compatible encoder.";
  return create_default(wanted);
}

// --- outer factory ---------------------------------------------------------------------------

VideoEncoderFactory::VideoEncoderFactory(std::vector<BackendEntry> registry)
    : internal_(std::make_unique<InternalFactory>(std::move(registry))) {}

// Kept out of the class body in the header, where InternalFactory is only declared and the
// unique_ptr could not delete it.
VideoEncoderFactory::~VideoEncoderFactory() = default;

std::vector<webrtc::SdpVideoFormat> VideoEncoderFactory::GetSupportedFormats() const {
  return internal_->GetSupportedFormats();
}

std::vector<webrtc::SdpVideoFormat> VideoEncoderFactory::GetImplementations() const {
  return internal_->GetImplementations();
}

webrtc::VideoEncoderFactory::CodecSupport VideoEncoderFactory::QueryCodecSupport(
    const webrtc::SdpVideoFormat& format, absl::optional<std::string> scalability_mode) const {
  return internal_->QueryCodecSupport(format, scalability_mode);
}

// The adapter keeps a plain pointer to the internal factory and creates encoders from it later, so
// this factory must outlive the encoders it hands out.
std::unique_ptr<webrtc::VideoEncoder> VideoEncoderFactory::CreateVideoEncoder(
    const webrtc::SdpVideoFormat& format) {
  if (!format.IsCodecInList(internal_->GetSupportedFormats())) return nullptr;
  // One encoder per simulcast stream, each asked of the internal factory with the format as it
  // is, so a backend preference applies to every stream.
  auto adapter =
      std::make_unique<webrtc::SimulcastEncoderAdapter>(internal_.get(), nullptr, format);
  // Pre-encoded senders get the bare adapter, since the guard would drop every access unit they
  // send.
  if (backend_preference_of(format) == VideoEncoderBackend::PreEncoded) return adapter;
  return std::make_unique<EncodedFrameGuardEncoder>(std::move(adapter));
}

}  // namespace brenthal
