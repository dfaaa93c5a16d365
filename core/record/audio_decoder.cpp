// The recorder's FFmpeg use for playing a recording back: libavformat reads the container,
// libavcodec decodes, libswresample makes 48 kHz stereo 16-bit samples of it.
#include "core/record/audio_decoder.h"

#include <algorithm>

#include "platform/ffmpeg/ffmpeg_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace orvix_core::record {
namespace {

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class FileDecoder final : public AudioDecoder {
 public:
  ~FileDecoder() override {
    if (resampler_) swr_free(&resampler_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
    if (decoder_) avcodec_free_context(&decoder_);
    if (format_) avformat_close_input(&format_);
  }

  std::expected<void, std::string> open(const std::filesystem::path& path) {
    if (int code = avformat_open_input(&format_, path.c_str(), nullptr, nullptr); code < 0) {
      format_ = nullptr;
      return fail(code);
    }
    if (int code = avformat_find_stream_info(format_, nullptr); code < 0) return fail(code);
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) return std::unexpected(std::string("the recording holds no sound"));
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_) return fail(AVERROR(ENOMEM));
    avcodec_parameters_to_context(decoder_, format_->streams[stream_]->codecpar);
    if (int code = avcodec_open2(decoder_, codec, nullptr); code < 0) return fail(code);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (int code = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kPlaybackRate,
                                       &decoder_->ch_layout, decoder_->sample_fmt,
                                       decoder_->sample_rate, 0, nullptr);
        code < 0) {
      return fail(code);
    }
    if (int code = swr_init(resampler_); code < 0) return fail(code);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return fail(AVERROR(ENOMEM));
    const AVStream* stream = format_->streams[stream_];
    if (format_->duration > 0) {
      length_ms_ = format_->duration / (AV_TIME_BASE / 1000);
    } else if (stream->duration > 0) {
      length_ms_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    }
    return {};
  }

  std::int64_t length_ms() const override { return length_ms_; }
  std::int64_t position_ms() const override { return position_frames_ * 1000 / kPlaybackRate; }

  std::expected<void, std::string> seek_ms(std::int64_t ms) override {
    ms = std::clamp<std::int64_t>(ms, 0, std::max<std::int64_t>(length_ms_, 0));
    const AVStream* stream = format_->streams[stream_];
    const std::int64_t target = av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
    if (int code = av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD); code < 0) {
      return fail(code);
    }
    avcodec_flush_buffers(decoder_);
    swr_close(resampler_);
    swr_init(resampler_);
    ended_ = false;
    skip_until_frames_ = ms * kPlaybackRate / 1000;
    position_frames_ = skip_until_frames_;
    pending_pts_known_ = false;
    return {};
  }

  std::expected<std::vector<std::int16_t>, std::string> read(std::size_t frames) override {
    std::vector<std::int16_t> out;
    while (!ended_ && out.size() < frames * kPlaybackChannels) {
      const int received = avcodec_receive_frame(decoder_, frame_);
      if (received == 0) {
        append(out);
        av_frame_unref(frame_);
        continue;
      }
      if (received == AVERROR_EOF) {
        ended_ = true;
        break;
      }
      if (received != AVERROR(EAGAIN)) return fail(received);
      const int read = av_read_frame(format_, packet_);
      if (read == AVERROR_EOF) {
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      if (read < 0) return fail(read);
      if (packet_->stream_index == stream_) {
        const int sent = avcodec_send_packet(decoder_, packet_);
        av_packet_unref(packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return fail(sent);
      } else {
        av_packet_unref(packet_);
      }
    }
    return out;
  }

 private:
  void append(std::vector<std::int16_t>& out) {
    const AVStream* stream = format_->streams[stream_];
    // The frame's own time, in output frames; samples before a seek's target are dropped.
    std::int64_t at = position_frames_;
    if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
      at = av_rescale_q(frame_->best_effort_timestamp, stream->time_base,
                        AVRational{1, kPlaybackRate});
    }
    const int capacity = swr_get_out_samples(resampler_, frame_->nb_samples);
    if (capacity <= 0) return;
    std::vector<std::int16_t> converted(static_cast<std::size_t>(capacity) * kPlaybackChannels);
    auto* target = reinterpret_cast<std::uint8_t*>(converted.data());
    const int made = swr_convert(resampler_, &target, capacity,
                                 const_cast<const std::uint8_t**>(frame_->extended_data),
                                 frame_->nb_samples);
    if (made <= 0) return;
    std::int64_t first = 0;
    if (at < skip_until_frames_) first = std::min<std::int64_t>(skip_until_frames_ - at, made);
    out.insert(out.end(), converted.begin() + first * kPlaybackChannels,
               converted.begin() + std::int64_t(made) * kPlaybackChannels);
    position_frames_ = std::max(position_frames_, at + made);
  }

  std::unexpected<std::string> fail(int code) const {
    return std::unexpected("the recording cannot be read: " + av_text(code));
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int stream_ = -1;
  std::int64_t length_ms_ = 0;
  std::int64_t position_frames_ = 0;
  std::int64_t skip_until_frames_ = 0;
  bool pending_pts_known_ = false;
  bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<AudioDecoder>, std::string> open_audio_decoder(
    const std::filesystem::path& path) {
  if (const auto& missing = orvix_ffmpeg::load_error()) return std::unexpected(*missing);
  auto decoder = std::make_unique<FileDecoder>();
  if (auto opened = decoder->open(path); !opened) return std::unexpected(opened.error());
  return decoder;
}

}  // namespace orvix_core::record
