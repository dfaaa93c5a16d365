#include "core/recorded/audio_file_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fmt/format.h>

#include "platform/ffmpeg/ffmpeg_library.h"

namespace orvix_core::recorded {
namespace {

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct FormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ResamplerFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

}  // namespace

struct AudioFileReader::State {
  std::unique_ptr<AVFormatContext, FormatClose> format;
  std::unique_ptr<AVCodecContext, CodecFree> codec;
  std::unique_ptr<SwrContext, ResamplerFree> resampler;
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
  std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
  int stream = -1;
  int rate = 0;
  std::uint64_t expected = 0;
  bool input_ended = false;    // the decoder was told the file ended
  bool decoder_ended = false;  // and gave its last frame
  bool flushed = false;        // the resampler gave its last samples

  // Converts `frame` (or, with null, what the resampler still holds) into mono samples.
  std::expected<std::vector<float>, std::string> convert(const AVFrame* in) {
    const int in_samples = in != nullptr ? in->nb_samples : 0;
    const int room = swr_get_out_samples(resampler.get(), in_samples);
    if (room < 0) return std::unexpected("resampling: " + av_text(room));
    std::vector<float> out(static_cast<std::size_t>(room) + 1);
    auto* out_planes = reinterpret_cast<uint8_t*>(out.data());
    const int made = swr_convert(
        resampler.get(), &out_planes, static_cast<int>(out.size()),
        in != nullptr ? const_cast<const uint8_t**>(in->extended_data) : nullptr, in_samples);
    if (made < 0) return std::unexpected("resampling: " + av_text(made));
    out.resize(static_cast<std::size_t>(made));
    return out;
  }
};

AudioFileReader::AudioFileReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioFileReader::AudioFileReader(AudioFileReader&&) noexcept = default;
AudioFileReader& AudioFileReader::operator=(AudioFileReader&&) noexcept = default;
AudioFileReader::~AudioFileReader() = default;

std::expected<AudioFileReader, std::string> AudioFileReader::open(const std::filesystem::path& path,
                                                                  int rate) {
  auto fail = [](std::string cause) {
    return std::unexpected("couldn't open the file: " + std::move(cause));
  };
  if (const auto& missing = orvix_ffmpeg::load_error()) return fail(*missing);
  auto state = std::make_unique<State>();
  state->rate = rate;
  if (!state->packet || !state->frame) return fail("out of memory");
  AVFormatContext* format = nullptr;
  if (int e = avformat_open_input(&format, path.c_str(), nullptr, nullptr); e < 0) {
    return fail(av_text(e));
  }
  state->format.reset(format);
  if (int e = avformat_find_stream_info(format, nullptr); e < 0) return fail(av_text(e));
  const AVCodec* decoder = nullptr;
  state->stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (state->stream < 0 || decoder == nullptr) return fail("it holds no sound");
  const AVStream* stream = format->streams[state->stream];
  // Every other stream (the shared screen's video) is skipped without being read.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != state->stream) format->streams[i]->discard = AVDISCARD_ALL;
  }

  state->codec.reset(avcodec_alloc_context3(decoder));
  if (!state->codec) return fail("out of memory");
  if (int e = avcodec_parameters_to_context(state->codec.get(), stream->codecpar); e < 0) {
    return fail(av_text(e));
  }
  if (int e = avcodec_open2(state->codec.get(), decoder, nullptr); e < 0) return fail(av_text(e));
  const AVCodecContext* codec = state->codec.get();
  if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0) {
    return fail("its sound has no rate or no channels");
  }

  // The file's length, bounded before anything is decoded.
  std::int64_t micros = format->duration;
  if (micros == AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE) {
    micros = av_rescale_q(stream->duration, stream->time_base, AVRational{1, AV_TIME_BASE});
  }
  if (micros != AV_NOPTS_VALUE && micros > 0) {
    if (static_cast<std::uint64_t>(micros) / AV_TIME_BASE > kMaxRecordingSeconds) {
      return fail(fmt::format("it is longer than {} hours", kMaxRecordingSeconds / 3600));
    }
    state->expected = static_cast<std::uint64_t>(av_rescale(micros, rate, AV_TIME_BASE));
  }

  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* resampler = nullptr;
  if (int e =
          swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, rate, &state->codec->ch_layout,
                              codec->sample_fmt, codec->sample_rate, 0, nullptr);
      e < 0) {
    return fail("resampling: " + av_text(e));
  }
  state->resampler.reset(resampler);
  // Channels are averaged: a call recorded as two equal channels must not come out louder (and
  // clipped) for having been mixed down.
  av_opt_set_double(resampler, "rematrix_maxval", 1.0, 0);
  if (int e = swr_init(resampler); e < 0) return fail("resampling: " + av_text(e));
  return AudioFileReader(std::move(state));
}

std::uint64_t AudioFileReader::expected_samples() const { return state_->expected; }

std::expected<std::vector<float>, std::string> AudioFileReader::read() {
  State& s = *state_;
  while (!s.decoder_ended) {
    const int got = avcodec_receive_frame(s.codec.get(), s.frame.get());
    if (got == 0) {
      auto samples = s.convert(s.frame.get());
      av_frame_unref(s.frame.get());
      if (!samples || !samples->empty()) return samples;
      continue;
    }
    if (got == AVERROR_EOF) {
      s.decoder_ended = true;
      break;
    }
    if (got != AVERROR(EAGAIN)) return std::unexpected("decoding: " + av_text(got));
    // The decoder wants more of the file.
    if (s.input_ended) return std::unexpected(std::string("decoding: the decoder stalled"));
    const int read = av_read_frame(s.format.get(), s.packet.get());
    if (read == AVERROR_EOF) {
      s.input_ended = true;
      avcodec_send_packet(s.codec.get(), nullptr);
      continue;
    }
    if (read < 0) return std::unexpected("reading: " + av_text(read));
    if (s.packet->stream_index == s.stream) {
      const int sent = avcodec_send_packet(s.codec.get(), s.packet.get());
      av_packet_unref(s.packet.get());
      // A damaged packet is skipped as players skip it; the rest of the file still counts.
      if (sent < 0 && sent != AVERROR_INVALIDDATA) {
        return std::unexpected("decoding: " + av_text(sent));
      }
    } else {
      av_packet_unref(s.packet.get());
    }
  }
  if (s.flushed) return std::vector<float>{};
  s.flushed = true;
  return s.convert(nullptr);
}

}  // namespace orvix_core::recorded
