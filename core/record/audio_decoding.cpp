// libavformat reads the container, libavcodec decodes, libswresample converts to the asked rate,
// channels and sample format.
#include "core/record/audio_decoding.h"

#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "loaders/ffmpeg/ffmpeg_library.h"

namespace orvix_core::record {
namespace {

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::unexpected<DecodeFailure> failure(std::string stage, int code) {
  return std::unexpected(DecodeFailure{.stage = std::move(stage), .cause = av_text(code)});
}

// FFmpeg's free functions take the address of a pointer and null it; here that is only the
// deleter's own copy, which suits unique_ptr.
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

// Everything one open file needs, kept out of the header so that its users see no FFmpeg types.
template <class Sample>
struct AudioDecoding<Sample>::State {
  std::unique_ptr<AVFormatContext, FormatClose> format;
  std::unique_ptr<AVCodecContext, CodecFree> codec;
  std::unique_ptr<SwrContext, ResamplerFree> resampler;
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
  std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
  DecodeFormat output;
  // Index into `format->streams`; -1 until `open` has found the sound.
  int stream = -1;
  bool input_ended = false;    // the decoder was told the file ended
  bool decoder_ended = false;  // and gave its last frame
  bool flushed = false;        // the resampler gave its last samples

  // Converts `in` (or, with null, what the resampler still holds).
  std::expected<DecodedBlock<Sample>, DecodeFailure> convert(const AVFrame* in) {
    DecodedBlock<Sample> block;
    // The frame's time in the stream's units becomes output frames: 44100 ticks of 1/44100 s at
    // 48000 Hz give 48000. A frame without a time, and the final flush, leave `at` empty.
    if (in != nullptr && in->best_effort_timestamp != AV_NOPTS_VALUE) {
      block.at = av_rescale_q(in->best_effort_timestamp, format->streams[stream]->time_base,
                              AVRational{1, output.rate});
    }
    const int in_samples = in != nullptr ? in->nb_samples : 0;
    // An upper bound that counts what the resampler still holds from earlier frames. The one frame
    // added below keeps the buffer from being empty when the bound is 0; the second resize cuts it
    // to what was really made.
    const int room = swr_get_out_samples(resampler.get(), in_samples);
    if (room < 0) return failure("resampling", room);
    block.samples.resize((static_cast<std::size_t>(room) + 1) * output.channels);
    auto* target = reinterpret_cast<std::uint8_t*>(block.samples.data());
    // With null input and a count of 0 the resampler gives out its held samples, which is how
    // `read` gets the tail.
    const int made = swr_convert(
        resampler.get(), &target, room + 1,
        in != nullptr ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr, in_samples);
    if (made < 0) return failure("resampling", made);
    block.samples.resize(static_cast<std::size_t>(made) * output.channels);
    return block;
  }
};

// The constructor, the moves and the destructor are defined here because unique_ptr can destroy a
// State only where the type is complete.
template <class Sample>
AudioDecoding<Sample>::AudioDecoding(std::unique_ptr<State> state) : state_(std::move(state)) {}
template <class Sample>
AudioDecoding<Sample>::AudioDecoding(AudioDecoding&&) noexcept = default;
template <class Sample>
AudioDecoding<Sample>& AudioDecoding<Sample>::operator=(AudioDecoding&&) noexcept = default;
template <class Sample>
AudioDecoding<Sample>::~AudioDecoding() = default;

template <class Sample>
std::expected<AudioDecoding<Sample>, DecodeFailure> AudioDecoding<Sample>::open(
    const std::filesystem::path& path, DecodeFormat output) {
  // Asked before any FFmpeg function is called, since without the library none of them can run.
  if (const auto& missing = orvix_ffmpeg::library().load_error()) {
    return std::unexpected(DecodeFailure{.kind = DecodeFailure::Kind::NoLibrary, .cause = *missing});
  }
  auto state = std::make_unique<State>();
  state->output = output;
  if (!state->packet || !state->frame) return failure("", AVERROR(ENOMEM));
  AVFormatContext* format = nullptr;
  if (int e = avformat_open_input(&format, path.c_str(), nullptr, nullptr); e < 0) {
    return failure("", e);
  }
  // Owned only from here on: a failed avformat_open_input leaves no context to close.
  state->format.reset(format);
  if (int e = avformat_find_stream_info(format, nullptr); e < 0) return failure("", e);
  const AVCodec* decoder = nullptr;
  state->stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  // Reached both when there is no sound stream and when FFmpeg has no decoder for the one it
  // found.
  if (state->stream < 0 || decoder == nullptr) {
    return std::unexpected(
        DecodeFailure{.kind = DecodeFailure::Kind::NoSound, .cause = "it holds no sound"});
  }
  // The container then drops the other streams' packets itself; `read` still compares the index of
  // each packet it gets.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != state->stream) format->streams[i]->discard = AVDISCARD_ALL;
  }

  state->codec.reset(avcodec_alloc_context3(decoder));
  if (!state->codec) return failure("", AVERROR(ENOMEM));
  const AVStream* stream = format->streams[state->stream];
  if (int e = avcodec_parameters_to_context(state->codec.get(), stream->codecpar); e < 0) {
    return failure("", e);
  }
  if (int e = avcodec_open2(state->codec.get(), decoder, nullptr); e < 0) return failure("", e);
  const AVCodecContext* codec = state->codec.get();
  if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0) {
    return std::unexpected(DecodeFailure{.cause = "its sound has no rate or no channels"});
  }

  AVChannelLayout layout;
  av_channel_layout_default(&layout, output.channels);
  // Both are packed formats, left and right in turn in one plane, so `convert` can pass a single
  // target pointer.
  constexpr AVSampleFormat kSampleFormat =
      std::is_same_v<Sample, float> ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
  SwrContext* resampler = nullptr;
  if (int e = swr_alloc_set_opts2(&resampler, &layout, kSampleFormat, output.rate,
                                  &state->codec->ch_layout, codec->sample_fmt, codec->sample_rate,
                                  0, nullptr);
      e < 0) {
    return failure("resampling", e);
  }
  state->resampler.reset(resampler);
  // Channels are averaged: a call recorded as two equal channels must not come out louder (and
  // clipped) for having been mixed down.
  av_opt_set_double(resampler, "rematrix_maxval", 1.0, 0);
  if (int e = swr_init(resampler); e < 0) return failure("resampling", e);
  return AudioDecoding(std::move(state));
}

template <class Sample>
std::int64_t AudioDecoding<Sample>::duration_us() const {
  const AVFormatContext* format = state_->format.get();
  // The container's duration is already in microseconds (AV_TIME_BASE is 1000000). The stream's
  // own is the fallback: 441000 ticks of 1/44100 s become 10000000.
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return format->duration;
  const AVStream* stream = format->streams[state_->stream];
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    return av_rescale_q(stream->duration, stream->time_base, AVRational{1, AV_TIME_BASE});
  }
  return 0;
}

template <class Sample>
std::expected<DecodedBlock<Sample>, DecodeFailure> AudioDecoding<Sample>::read() {
  State& s = *state_;
  // Asks the decoder for a frame first and feeds it one packet only when it says EAGAIN, since a
  // packet may yield several frames or none.
  while (!s.decoder_ended) {
    const int got = avcodec_receive_frame(s.codec.get(), s.frame.get());
    if (got == 0) {
      auto block = s.convert(s.frame.get());
      av_frame_unref(s.frame.get());
      // The resampler may keep a short frame whole. That empty block must not be returned, because
      // callers take an empty block for the end.
      if (!block || !block->samples.empty()) return block;
      continue;
    }
    if (got == AVERROR_EOF) {
      s.decoder_ended = true;
      break;
    }
    if (got != AVERROR(EAGAIN)) return failure("decoding", got);
    // The decoder wants more of the file.
    if (s.input_ended) {
      return std::unexpected(DecodeFailure{.stage = "decoding", .cause = "the decoder stalled"});
    }
    const int read = av_read_frame(s.format.get(), s.packet.get());
    if (read == AVERROR_EOF) {
      s.input_ended = true;
      // A null packet tells the decoder that the file is over, so that it gives the frames it
      // still holds and then AVERROR_EOF.
      avcodec_send_packet(s.codec.get(), nullptr);
      continue;
    }
    if (read < 0) return failure("reading", read);
    if (s.packet->stream_index == s.stream) {
      const int sent = avcodec_send_packet(s.codec.get(), s.packet.get());
      av_packet_unref(s.packet.get());
      // A damaged packet is skipped; the rest of the file still counts.
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
        return failure("decoding", sent);
      }
    } else {
      av_packet_unref(s.packet.get());
    }
  }
  // The resampler's tail goes out once, as the last block; each later call gives an empty one
  // until `seek_ms` clears the flags.
  if (s.flushed) return DecodedBlock<Sample>{};
  s.flushed = true;
  return s.convert(nullptr);
}

template <class Sample>
std::expected<void, DecodeFailure> AudioDecoding<Sample>::seek_ms(std::int64_t ms) {
  State& s = *state_;
  const AVStream* stream = s.format->streams[s.stream];
  // Milliseconds to the stream's units: 1500 ms with a time base of 1/48000 is 72000. The backward
  // flag makes the landing point lie at or before it, so the caller may get sound from before
  // `ms`.
  const std::int64_t target = av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
  if (int e = av_seek_frame(s.format.get(), s.stream, target, AVSEEK_FLAG_BACKWARD); e < 0) {
    return failure("", e);
  }
  // Frames from the old position are dropped, and a decoder that was told the file ended takes
  // packets again.
  avcodec_flush_buffers(s.codec.get());
  // Closing drops the held samples but keeps the settings made in `open`; the resampler must be
  // initialised again before its next use.
  swr_close(s.resampler.get());
  if (int e = swr_init(s.resampler.get()); e < 0) return failure("resampling", e);
  s.input_ended = s.decoder_ended = s.flushed = false;
  return {};
}

// The header declares these two extern, so the template is compiled only here; another sample type
// needs its own line in both places.
template class AudioDecoding<std::int16_t>;
template class AudioDecoding<float>;

}  // namespace orvix_core::record
