// The recorder's FFmpeg use for audio files: AAC (libavcodec's own encoder) in a fragmented
// MPEG-4 container (libavformat), written through our own output so that every failure of the
// disk is seen and the file can be cut back to its last whole fragment.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "core/record/audio_file.h"
#include "core/record/file_errors.h"
#include "platform/ffmpeg/ffmpeg_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orvix_core::record {
namespace {

// A fragment is cut after this many samples: at most a second is lost to a failing disk.
constexpr std::uint64_t kFragmentSamples = kRecordingRate;
// libavformat's output gathers in a buffer of this size before `write_out` passes it to the disk.
constexpr int kOutputBufferBytes = 64 * 1024;
// In bits per second: about 12000 bytes for each second of sound.
constexpr std::int64_t kBitRate = 96000;

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Samples wait in `pending_` until they fill an encoder frame, then pass through `encode`, `drain`
// and the container writer to `write_out`. The first failure is kept in `failed_`, and from then
// on `write` and `finish` return it.
class AacFile final : public AudioFile {
 public:
  ~AacFile() override { close_all(); }

  // Creates or empties the file and writes the container header. Must succeed before `write` or
  // `finish` is called; after a failure, whatever was allocated is freed by `close_all` in the
  // destructor.
  std::expected<void, std::string> open(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return std::unexpected(file_error_text(errno));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return fail_codec("no AAC encoder");
    if (avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) < 0 || !format_) {
      return fail_codec("no MPEG-4 writer");
    }
    encoder_ = avcodec_alloc_context3(codec);
    if (!encoder_) return fail_codec("out of memory");
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = kRecordingRate;
    av_channel_layout_default(&encoder_->ch_layout, 1);
    encoder_->bit_rate = kBitRate;
    encoder_->time_base = AVRational{1, kRecordingRate};
    // Such containers keep the codec's setup data in their header, not in the packets. The flag
    // must be set before the encoder is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (int code = avcodec_open2(encoder_, codec, nullptr); code < 0) {
      return fail_codec(av_text(code));
    }
    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_) return fail_codec("out of memory");
    stream_->time_base = AVRational{1, kRecordingRate};
    avcodec_parameters_from_context(stream_->codecpar, encoder_);

    // Allocated with `av_malloc` because libavformat may replace the buffer; for the same reason
    // `close_all` frees the context's current pointer.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    output_ = avio_alloc_context(buffer, kOutputBufferBytes, 1, this, nullptr, &AacFile::write_out,
                                 &AacFile::seek_out);
    if (!output_) {
      av_free(buffer);
      return fail_codec("out of memory");
    }
    format_->pb = output_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // With `frag_custom` a fragment ends when `cut_fragment` asks for it. `empty_moov` writes the
    // header up front without samples, so the file does not depend on an index written at the end.
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    const int code = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (code < 0) return fail(code);
    // `avio_flush` returns nothing, so a disk error shows only in `io_errno_`. The flush must also
    // come before `written_` is taken as the end of the header.
    avio_flush(output_);
    if (io_errno_ != 0) return fail(0);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return fail_codec("out of memory");
    frame_size_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    header_end_ = written_;
    whole_end_ = written_;
    return {};
  }

  // With frames of 1024, a call with 2500 samples encodes 2048 and leaves 452 for the next call or
  // for `finish`.
  std::expected<void, std::string> write(std::span<const float> samples) override {
    if (failed_) return std::unexpected(*failed_);
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    taken_ += samples.size();
    std::size_t at = 0;
    while (pending_.size() - at >= frame_size_) {
      if (auto sent = encode(std::span(pending_).subspan(at, frame_size_)); !sent) return sent;
      at += frame_size_;
      // Checked after whole frames, so a fragment may run past the limit by less than one frame.
      if (encoded_ - fragment_start_ >= kFragmentSamples) {
        if (auto cut = cut_fragment(); !cut) return cut;
      }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return {};
  }

  std::expected<void, std::string> finish() override {
    if (failed_) {
      close_all();
      return std::unexpected(*failed_);
    }
    if (!pending_.empty()) {
      // The remaining samples may make a short frame, which the encoder accepts only as the last
      // one.
      if (auto sent = encode(pending_); !sent) return finish_failed();
      pending_.clear();
    }
    // A null frame tells the encoder that the input has ended, so it gives up the packets it was
    // still holding; these must be written before the trailer.
    if (auto drained = drain(nullptr); !drained) return finish_failed();
    if (int code = av_write_trailer(format_); code < 0) {
      fail(code);
      return finish_failed();
    }
    avio_flush(output_);
    if (io_errno_ != 0 || ::fsync(fd_) != 0) {
      // An `fsync` failure is stored like a write failure, so that `fail` reports it as a disk
      // error.
      if (io_errno_ == 0) io_errno_ = errno;
      fail(0);
      return finish_failed();
    }
    whole_end_ = written_;
    close_all();
    return {};
  }

  std::uint64_t samples() const override { return taken_; }
  // Zero until something whole follows the header, then the length up to the last completed
  // fragment. With a header of 800 bytes and a first fragment ending at 13000, it goes from 0 to
  // 13000.
  std::uint64_t bytes() const override {
    return taken_ > 0 && whole_end_ > header_end_ ? whole_end_ : 0;
  }

 private:
  std::expected<void, std::string> finish_failed() {
    close_all();
    return std::unexpected(failed_.value_or("the recording could not be finished"));
  }

  std::expected<void, std::string> encode(std::span<const float> samples) {
    frame_->nb_samples = static_cast<int>(samples.size());
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = kRecordingRate;
    av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
    // A new buffer is taken for each frame, since the encoder may still hold a reference to the
    // previous one. The `av_frame_unref` below clears the fields, which is why they are set again
    // on each call.
    if (int code = av_frame_get_buffer(frame_, 0); code < 0) return fail_codec(av_text(code));
    auto* plane = reinterpret_cast<float*>(frame_->data[0]);
    std::transform(samples.begin(), samples.end(), plane,
                   [](float s) { return std::clamp(s, -1.0f, 1.0f); });
    // The time base is one sample, so a frame's time is the count of samples before it: 0, 1024,
    // 2048.
    frame_->pts = static_cast<std::int64_t>(encoded_);
    encoded_ += samples.size();
    auto result = drain(frame_);
    av_frame_unref(frame_);
    return result;
  }

  // Sends `frame` (null: the end) and writes every packet the encoder has ready.
  std::expected<void, std::string> drain(AVFrame* frame) {
    if (int code = avcodec_send_frame(encoder_, frame); code < 0) return fail_codec(av_text(code));
    for (;;) {
      const int code = avcodec_receive_packet(encoder_, packet_);
      // Both codes are normal ends: the encoder wants more input, or it has been emptied after the
      // null frame. A frame may yield no packet at all.
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return fail_codec(av_text(code));
      packet_->stream_index = stream_->index;
      // Writing the header may have changed the stream's time base, so the packet times are
      // converted even though both were set alike.
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      const int written = av_write_frame(format_, packet_);
      av_packet_unref(packet_);
      if (written < 0 || io_errno_ != 0) return fail(written);
    }
  }

  std::expected<void, std::string> cut_fragment() {
    // A null packet makes the container writer finish the current fragment. `whole_end_` moves
    // only after the bytes have been flushed without error, so it never points into a partial
    // fragment.
    if (int code = av_write_frame(format_, nullptr); code < 0) return fail(code);
    avio_flush(output_);
    if (io_errno_ != 0) return fail(0);
    whole_end_ = written_;
    fragment_start_ = encoded_;
    return {};
  }

  // The output failed (or libavformat did, with `code`): the file is cut back to its last
  // whole fragment and takes nothing more.
  std::unexpected<std::string> fail(int code) {
    // Only the first failure sets the message and cuts the file. This has to happen before
    // `close_all`, while the descriptor is still open. If the header was never completed,
    // `whole_end_` is 0 and the file is emptied.
    if (!failed_) {
      failed_ = io_errno_ != 0 ? file_error_text(io_errno_)
                               : "the recording could not be written: " + av_text(code);
      if (fd_ >= 0) (void)::ftruncate(fd_, static_cast<off_t>(whole_end_));
    }
    return std::unexpected(*failed_);
  }

  std::unexpected<std::string> fail_codec(const std::string& why) {
    if (!failed_) {
      failed_ = "the audio encoder failed: " + why;
      if (fd_ >= 0) (void)::ftruncate(fd_, static_cast<off_t>(whole_end_));
    }
    return std::unexpected(*failed_);
  }

  // Can be called repeatedly, as after `finish` and again from the destructor, because each
  // pointer is null and the descriptor -1 once released.
  void close_all() {
    if (format_) {
      // The trailer is written only by `finish`; the output is ours to free.
      format_->pb = nullptr;
      avformat_free_context(format_);
      format_ = nullptr;
    }
    if (output_) {
      // `avio_context_free` does not free the buffer, so it goes first.
      av_freep(&output_->buffer);
      avio_context_free(&output_);
    }
    if (encoder_) avcodec_free_context(&encoder_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  static int write_out(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<AacFile*>(opaque);
    // After one failed write nothing more is attempted, so no later data can land behind a gap.
    if (self->io_errno_ != 0) return AVERROR(self->io_errno_);
    int left = size;
    while (left > 0) {
      const ssize_t n = ::write(self->fd_, data, static_cast<std::size_t>(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        self->io_errno_ = errno;
        return AVERROR(errno);
      }
      data += n;
      left -= static_cast<int>(n);
      self->position_ += static_cast<std::uint64_t>(n);
      // `written_` is the furthest offset reached and does not shrink on a seek back: with 5000
      // bytes written, patching 8 bytes at 100 sets `position_` to 108 and leaves `written_` at
      // 5000.
      self->written_ = std::max(self->written_, self->position_);
    }
    return size;
  }

  static std::int64_t seek_out(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<AacFile*>(opaque);
    // This request asks for the size and must not move the position. AVSEEK_FORCE below is a
    // libavformat flag that `lseek` does not know, so it is masked out.
    if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(self->written_);
    const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (at < 0) return AVERROR(errno);
    self->position_ = static_cast<std::uint64_t>(at);
    return at;
  }

  int fd_ = -1;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVIOContext* output_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::size_t frame_size_ = 1024;
  std::vector<float> pending_;
  // `taken_` counts samples accepted by `write`, `encoded_` those given to the encoder; between
  // successful calls they differ by the size of `pending_`.
  std::uint64_t taken_ = 0;
  std::uint64_t encoded_ = 0;
  std::uint64_t fragment_start_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t header_end_ = 0;
  std::uint64_t whole_end_ = 0;
  int io_errno_ = 0;
  std::optional<std::string> failed_;
};

}  // namespace

std::expected<std::unique_ptr<AudioFile>, std::string> open_aac_file(
    const std::filesystem::path& path) {
  // Checked before the first FFmpeg call, since those need the library to be loaded.
  if (const auto& missing = orvix_ffmpeg::load_error()) return std::unexpected(*missing);
  // The encoder's notes about its own state go nowhere; its errors reach us as results.
  static std::once_flag quiet;
  // The log level belongs to the whole process, so it is set just once.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  auto file = std::make_unique<AacFile>();
  if (auto opened = file->open(path); !opened) return std::unexpected(opened.error());
  return file;
}

}  // namespace orvix_core::record
