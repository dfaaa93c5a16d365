// The video encoder and decoder factories' decisions, the encoder backend pin, and their
// warnings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "api/units/data_rate.h"
#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/runtime/webrtc.h"
#include "brenthal/src/video/encoder_selector.h"
#include "brenthal/src/video/video_decoder_factory.h"
#include "brenthal/src/video/video_encoder_factory.h"
#include "brenthal/testing/loopback_harness.h"
#include "loaders/testing/library_in_process.h"

namespace brenthal {
namespace {

using orvix_testing::library_in_process;

// Collects libwebrtc's warnings and errors while it lives.
class LogCapture {
 public:
  // The callback writes to mutex_ and text_, so both must already exist when the sink starts and
  // still exist until it is gone. Members are built in the order of their declaration and
  // destroyed in reverse, which is why sink_ stands last in the class.
  LogCapture()
      : sink_(new_log_sink([this](std::string message, int severity) {
          // libwebrtc numbers its severities upwards: verbose is 0, info 1, warning 2 and error 3,
          // so this drops the first two.
          if (severity < 2) return;
          // libwebrtc may log from its own threads while the test thread reads the text.
          std::lock_guard lock(mutex_);
          // Messages are joined with no record of where one ends, so checks look for a part of the
          // whole text and not for a separate message.
          text_ += message;
        })) {}
  // Returns a copy taken under the lock, so the caller can go on using it while more messages
  // arrive.
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Takes the lock through text(). The mutex is not recursive, so this must not be called with
  // mutex_ held.
  bool contains(std::string_view part) { return text().find(part) != std::string::npos; }

 private:
  std::mutex mutex_;
  std::string text_;
  std::unique_ptr<LogSink> sink_;
};

// The backend travels as an ordinary format parameter. The value is not checked here, which lets
// the tests pass spellings that name no backend, such as "gpu".
webrtc::SdpVideoFormat with_backend(std::string name, std::string backend) {
  webrtc::SdpVideoFormat format(std::move(name));
  format.parameters[std::string(kEncoderBackendKey)] = std::move(backend);
  return format;
}

// The variable is expected to be read while the factory is constructed, so each round sets it
// first, then starts the capture, then builds the factory. With the capture after the factory the
// warning would be missed.
TEST(VideoEncoderFactory, PreferredHardwareEncoderVariableOnlyWarns) {
  struct Case {
    const char* value;
    std::string warning;
  };
  // The match is exact: "nvenc" is understood and reported as not compiled in, while "NVENC" and "
  // nvenc" differ only in case or a space and are reported as invalid.
  const Case cases[] = {
      {"nvenc",
       "LIVEKIT_PREFERRED_HW_ENCODER=nvenc requested, but NVENC support is not compiled in; "
       "falling back to other encoders."},
      {"vaapi",
       "LIVEKIT_PREFERRED_HW_ENCODER=vaapi requested, but VAAPI support is not compiled in; "
       "falling back to other encoders."},
      {"NVENC",
       "Ignoring invalid LIVEKIT_PREFERRED_HW_ENCODER=\"NVENC\"; expected \"nvenc\" or \"vaapi\"."},
      {" nvenc",
       "Ignoring invalid LIVEKIT_PREFERRED_HW_ENCODER=\" nvenc\"; expected \"nvenc\" or "
       "\"vaapi\"."},
      {"", "Ignoring invalid LIVEKIT_PREFERRED_HW_ENCODER=\"\"; expected \"nvenc\" or \"vaapi\"."},
  };
  for (const auto& c : cases) {
    // The last argument lets the value replace the one left by the round before.
    setenv("LIVEKIT_PREFERRED_HW_ENCODER", c.value, 1);
    LogCapture log;
    VideoEncoderFactory factory;
    EXPECT_TRUE(log.contains(c.warning)) << c.value << ": " << log.text();
  }
  // Clears the variable for the silent check below, and keeps it from reaching later tests in the
  // same process.
  unsetenv("LIVEKIT_PREFERRED_HW_ENCODER");
  LogCapture log;
  VideoEncoderFactory factory;
  EXPECT_FALSE(log.contains("LIVEKIT_PREFERRED_HW_ENCODER"));
}

// Goes through internal() because the outer factory answers an unsupported codec without logging,
// as the end of the test shows, and the messages are half of what is checked here.
TEST(VideoEncoderFactory, CreateFollowsTheBackendPreference) {
  struct Case {
    webrtc::SdpVideoFormat format;
    bool encoder;
    std::string log;  // expected part of the warnings and errors; empty: nothing logged
  };
  // Three outcomes are covered. A missing, "auto" or unknown value ("gpu", or "Software" with a
  // capital) gives an encoder silently. A known backend that is unavailable warns and still gives
  // an encoder if the codec has one. "preencoded" gives none, since a real encoder cannot stand in
  // for pass-through.
  const Case cases[] = {
      {webrtc::SdpVideoFormat("VP8"), true, ""},
      {with_backend("VP8", "auto"), true, ""},
      {with_backend("VP8", "Software"), true, ""},
      {with_backend("VP8", "gpu"), true, ""},
      {with_backend("VP8", "software"), true, ""},
      {with_backend("VP9", "software"), true, ""},
      {with_backend("VP8", "hardware"), true,
       "Requested video encoder backend hardware is unavailable for VP8; falling back to another "
       "compatible encoder."},
      {with_backend("VP9", "vaapi"), true,
       "Requested video encoder backend vaapi is unavailable for VP9"},
      {with_backend("H264", "preencoded"), false,
       "Pre-encoded pass-through encoder is unavailable for H264; refusing to fall back to a real "
       "encoder."},
      {webrtc::SdpVideoFormat("H265"), false, "No VideoEncoder found for H265"},
      {with_backend("AV1", "software"), false, "No VideoEncoder found for AV1"},
  };
  VideoEncoderFactory factory;
  for (const auto& c : cases) {
    // A new capture for each row, so that a warning from one row cannot satisfy or spoil the next.
    LogCapture log;
    auto encoder = factory.internal().CreateVideoEncoder(c.format);
    EXPECT_EQ(encoder != nullptr, c.encoder) << c.format.ToString();
    if (c.log.empty()) {
      // Compares the whole text, so an unrelated warning or error fails the row too.
      EXPECT_EQ(log.text(), "") << c.format.ToString();
    } else {
      EXPECT_TRUE(log.contains(c.log)) << c.format.ToString() << ": " << log.text();
    }
  }
  // Through the outer factory an unsupported codec ends silently.
  LogCapture log;
  // The internal factory logs an error for plain H265 in the table above, so the empty log shows
  // that the outer one answers on its own.
  EXPECT_EQ(factory.CreateVideoEncoder(with_backend("H265", "preencoded")), nullptr);
  EXPECT_EQ(log.text(), "");
  EXPECT_NE(factory.CreateVideoEncoder(with_backend("VP8", "hardware")), nullptr);
}

TEST(VideoEncoderFactory, AdvertisesSoftwareFormatsAndImplementations) {
  VideoEncoderFactory factory;
  auto formats = factory.GetSupportedFormats();
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.front().name, "VP8");
  bool vp9 = false, av1 = false;
  // Collects over the whole list, because a name may appear several times with different
  // parameters and only the first place, VP8, is fixed.
  for (const auto& f : formats) {
    vp9 |= f.name == "VP9";
    av1 |= f.name == "AV1";
  }
  EXPECT_TRUE(vp9);
  EXPECT_FALSE(av1);  // no AV1 encoder in this libwebrtc
  // at() throws when the key is absent, so an implementation without a backend tag fails the test
  // as well as one with a wrong tag.
  for (const auto& f : factory.GetImplementations())
    EXPECT_EQ(f.parameters.at(std::string(kEncoderBackendKey)), "software") << f.ToString();

  EXPECT_TRUE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP8"), absl::nullopt).is_supported);
  auto software = factory.QueryCodecSupport(with_backend("VP9", "software"), absl::nullopt);
  EXPECT_TRUE(software.is_supported);
  EXPECT_FALSE(software.is_power_efficient);
  EXPECT_FALSE(
      factory.QueryCodecSupport(webrtc::SdpVideoFormat("H265"), absl::nullopt).is_supported);
}

// No parameter and "auto" both read as no preference. Tagging replaces a value already there, and
// stripping takes out the backend key, which here was the only parameter. Names match without
// regard to case, and H265 and HEVC count as one codec.
TEST(VideoEncoderFactory, BackendParameterHelpers) {
  EXPECT_EQ(backend_preference_of(with_backend("VP8", "preencoded")),
            VideoEncoderBackend::PreEncoded);
  EXPECT_EQ(backend_preference_of(with_backend("VP8", "auto")), std::nullopt);
  EXPECT_EQ(backend_preference_of(webrtc::SdpVideoFormat("VP8")), std::nullopt);
  auto tagged = tag_backend(with_backend("VP8", "software"), VideoEncoderBackend::Nvenc);
  EXPECT_EQ(tagged.parameters.at(std::string(kEncoderBackendKey)), "nvenc");
  EXPECT_TRUE(strip_backend_preference(tagged).parameters.empty());
  EXPECT_TRUE(codec_names_match("h265", "HEVC"));
  EXPECT_TRUE(codec_names_match("vp8", "VP8"));
  EXPECT_FALSE(codec_names_match("VP8", "VP9"));
}

// The selector is driven by hand in the order a call would do it: the current encoder is reported
// first, and only then can a bitrate or resolution change bring out a request.
TEST(FixedVideoEncoderSelector, AsksOnceForTheTaggedFormat) {
  FixedVideoEncoderSelector selector(VideoEncoderBackend::PreEncoded);
  const auto rate = webrtc::DataRate::KilobitsPerSec(300);
  // Nothing reported yet: nothing asked.
  EXPECT_FALSE(selector.OnAvailableBitrate(rate).has_value());
  EXPECT_FALSE(selector.OnEncoderBroken().has_value());

  // An H264 format without a backend tag differs from the pinned backend, so the next event must
  // answer with a request.
  selector.OnCurrentEncoder(webrtc::SdpVideoFormat("H264", {{"profile-level-id", "42e01f"}}));
  auto asked = selector.OnAvailableBitrate(rate);
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(asked->name, "H264");
  EXPECT_EQ(asked->parameters.at(std::string(kEncoderBackendKey)), "preencoded");
  // The request is the reported format with the backend added, so the codec's own parameters must
  // survive.
  EXPECT_EQ(asked->parameters.at("profile-level-id"), "42e01f");
  // Bitrate and resolution events share one request: the bitrate event has used it up, so this one
  // gets nothing.
  EXPECT_FALSE(selector.OnResolutionChange({640, 360}).has_value());  // asked already

  selector.OnCurrentEncoder(*asked);  // the pinned encoder runs: settled
  EXPECT_FALSE(selector.OnAvailableBitrate(rate).has_value());
  selector.OnCurrentEncoder(webrtc::SdpVideoFormat("H264"));  // another encoder: ask again
  EXPECT_TRUE(selector.OnAvailableBitrate(rate).has_value());
  // A broken encoder is answered each time it is reported, even though the bitrate event just
  // before has already asked.
  EXPECT_TRUE(selector.OnEncoderBroken().has_value());  // every time
  EXPECT_TRUE(selector.OnEncoderBroken().has_value());
}

TEST(RtpSender, BackendPreferenceOnAnAudioSenderOnlyWarns) {
  testing::LoopbackPair loop;
  auto audio = loop.a->add_transceiver_for_media(MediaType::Audio, {});
  auto video = loop.a->add_transceiver_for_media(MediaType::Video, {});
  ASSERT_TRUE(audio.has_value() && video.has_value());
  // Started after the transceivers are made, so it holds only what the backend calls and later
  // work log.
  LogCapture log;
  (*audio)->sender()->set_video_encoder_backend(VideoEncoderBackend::Auto);
  EXPECT_TRUE(log.contains("Ignoring video encoder backend preference on non-video sender."));
  // A second capture, begun after the audio warning, so that the earlier message cannot be found
  // in it.
  LogCapture quiet;
  (*video)->sender()->set_video_encoder_backend(VideoEncoderBackend::Software);
  (*video)->sender()->set_video_encoder_backend(VideoEncoderBackend::Auto);
  EXPECT_FALSE(quiet.contains("Ignoring video encoder backend"));
}

TEST(VideoDecoderFactory, OffersWorkingDecodersOnly) {
  // Started before the factory, because the missing H264 decoder is reported while the factory is
  // built or lists its formats.
  LogCapture log;
  VideoDecoderFactory factory;
  auto formats = factory.GetSupportedFormats();
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.front().name, "VP8");
  bool h264 = false;
  for (const auto& f : formats) h264 |= f.name == "H264";
  // Whether H264 can be decoded depends on the machine, so the test accepts both answers but holds
  // the list, the log and h264_available() to the same one.
  EXPECT_EQ(h264, factory.h264_available());
  if (factory.h264_available()) {
    // Must come before the AV1 request below, which logs an error of its own into the same
    // capture.
    EXPECT_EQ(log.text(), "");
    EXPECT_NE(factory.CreateVideoDecoder(webrtc::SdpVideoFormat("h264")), nullptr);
  } else {
    EXPECT_TRUE(log.contains("Internal H264 decoder is unavailable, not advertising its formats"));
  }
  EXPECT_NE(factory.CreateVideoDecoder(webrtc::SdpVideoFormat("vp9")), nullptr);
  EXPECT_NE(factory.CreateVideoDecoder(webrtc::SdpVideoFormat("VP8")), nullptr);
  EXPECT_EQ(factory.CreateVideoDecoder(webrtc::SdpVideoFormat("AV1")), nullptr);
  EXPECT_TRUE(log.contains("No VideoDecoder found for AV1"));

  // The second argument asks for reference scaling, which is refused for VP8. VP9 is asked without
  // it and is supported.
  EXPECT_FALSE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP8"), true).is_supported);
  auto vp9 = factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP9", {{"profile-id", "0"}}), false);
  EXPECT_TRUE(vp9.is_supported);
  EXPECT_FALSE(vp9.is_power_efficient);
}

// A call that never receives H.264 must not carry FFmpeg and the libraries it pulls in. Run in
// a process of its own, so that no earlier test has loaded FFmpeg yet.
TEST(VideoDecoderFactory, OffersH264WithoutKeepingFfmpegUntilAStreamIsDecoded) {
  // This style starts the test binary afresh for the child. The default style only forks, and the
  // child would inherit libraries that are already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each exit code names the step that failed: 1 FFmpeg was loaded at the start, 2 H264 is not
  // available, 3 the probe left FFmpeg loaded, 4 the decoder was not made or configured, 5
  // configuring it did not load FFmpeg.
  EXPECT_EXIT(
      {
        if (library_in_process("libavcodec.so")) std::exit(1);
        VideoDecoderFactory factory;
        if (!factory.h264_available()) std::exit(2);
#if !defined(__SANITIZE_ADDRESS__)  // a sanitizer build keeps what the probe opened
        if (library_in_process("libavcodec.so")) std::exit(3);
#endif
        auto decoder = factory.CreateVideoDecoder(webrtc::SdpVideoFormat("H264"));
        webrtc::VideoDecoder::Settings settings;
        settings.set_max_render_resolution({640, 480});
        settings.set_number_of_cores(1);
        settings.set_codec_type(webrtc::kVideoCodecH264);
        if (!decoder || !decoder->Configure(settings)) std::exit(4);
        if (!library_in_process("libavcodec.so")) std::exit(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brenthal
