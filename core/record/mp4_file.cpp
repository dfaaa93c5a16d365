// The recorder's FFmpeg output, for both kinds of recording: AAC (libavcodec's own encoder),
// with the screen also H.264 (libx264, else libopenh264), in a fragmented MPEG-4 container
// (libavformat), written through our own output so that every failure of the disk is seen and
// the file can be cut back to its last whole fragment.
//
// Each encoder belongs to the thread that feeds it; the container, the output and the
// failure are shared and held under one mutex.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "core/record/audio_file.h"
#include "core/record/file_errors.h"
#include "core/record/screen_file.h"
#include "loaders/ffmpeg/ffmpeg_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orvix_core::record {
namespace {

// A fragment is cut after this many samples of the voices: at most a second is lost to a
// failing disk.
constexpr std::uint64_t kFragmentSamples = kRecordingRate;
// How much the output context gathers before it calls `write_out`, unless it is flushed earlier.
constexpr int kAudioOutputBufferBytes = 64 * 1024;
constexpr int kScreenOutputBufferBytes = 256 * 1024;
// Bits per second for the single channel: about 12000 bytes for each second of voices.
constexpr std::int64_t kAudioBitRate = 96000;
// Screens hold text: a quality good enough to read it, a key picture every two seconds, and no
// look-ahead, so that the encoder keeps no more than a picture or two. The "superfast" preset
// takes about two thirds of the CPU "veryfast" does for a 1080p screen (recorder_bench.cpp).
constexpr const char* kQuality = "23";
constexpr int kEncoderThreads = 2;

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The first encoder this FFmpeg was built with, in order of preference; null when it has neither.
const AVCodec* h264_encoder() {
  for (const char* name : {"libx264", "libopenh264"}) {
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
  }
  return nullptr;
}

// A recording's file: the voices, and the screen when it has a video format.
class Mp4File final : public ScreenFile {
 public:
  // A file dropped without `finish` gets no trailer; this only frees and closes.
  ~Mp4File() override { close_all(); }

  // `screen`: the format of the screen's pictures; none for the voices alone.
  std::expected<void, std::string> open(const std::filesystem::path& path,
                                        const std::optional<VideoFormat>& screen) {
    // A file already at the path is emptied here, so a failure further down leaves an empty file
    // behind, not the old one.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return std::unexpected(file_error_text(errno));
    // The container's own failures are told as the encoder's whose file it is.
    const char* what = screen ? "the video encoder failed" : "the audio encoder failed";
    // The 4:2:0 format stores colour at half the width and height, so both must be even: 1366x768
    // passes, 1365x768 does not. A frame rate of 0 would give a time base of 1/0.
    if (screen && (screen->width < 2 || screen->height < 2 || screen->width % 2 ||
                   screen->height % 2 || screen->frame_rate == 0)) {
      return fail_codec(what, "the screen's size is not supported");
    }
    if (avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) < 0 || !format_) {
      return fail_codec(what, "no MPEG-4 writer");
    }
    if (screen) {
      frame_rate_ = static_cast<int>(screen->frame_rate);
      if (auto opened = open_video(*screen); !opened) return opened;
    } else {
      // With no screen the video counts as ended from the start, so `write_picture` and
      // `end_video` return before they touch the null encoder.
      video_ended_ = true;
    }
    if (auto opened = open_audio(); !opened) return opened;

    const int buffer_bytes = screen ? kScreenOutputBufferBytes : kAudioOutputBufferBytes;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_bytes));
    output_ = avio_alloc_context(buffer, buffer_bytes, 1, this, nullptr, &Mp4File::write_out,
                                 &Mp4File::seek_out);
    if (!output_) {
      av_free(buffer);
      return fail_codec(what, "out of memory");
    }
    format_->pb = output_;
    // Tells libavformat that the output is the caller's, so it does not close it itself.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // The header goes out at once without samples, fragments are cut only when `cut_fragment`
    // asks, and offsets count from each fragment's own start. Together these let the file be cut
    // off after any whole fragment and still play.
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    // Taken only now: `fail_codec` above locks the same mutex itself, and it is not recursive.
    std::lock_guard lock(mutex_);
    const int code = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (code < 0) return fail_locked(code);
    // Without the flush the header could still sit in the buffer, and `written_` would fall short
    // of its end.
    avio_flush(output_);
    if (io_errno_ != 0) return fail_locked(0);
    header_end_ = written_;
    whole_end_ = written_;
    return {};
  }

  // Encodes whole encoder frames and keeps the rest for the next call: with frames of 1024, 2500
  // samples make two frames and leave 452 in `pending_`.
  std::expected<void, std::string> write(std::span<const float> samples) override {
    if (auto failed = failure(); !failed) return failed;
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    taken_ += samples.size();
    std::size_t at = 0;
    while (pending_.size() - at >= audio_frame_size_) {
      if (auto sent = encode_audio(std::span(pending_).subspan(at, audio_frame_size_)); !sent) {
        return sent;
      }
      at += audio_frame_size_;
      // Checked after each frame, so fragments end on frame borders: with frames of 1024 the cut
      // comes after 47 of them, 48128 samples.
      if (encoded_ - fragment_start_ >= kFragmentSamples) {
        if (auto cut = cut_fragment(); !cut) return cut;
      }
    }
    // Erased once after the loop, so the remaining samples are moved only once per call.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return {};
  }

  std::expected<void, std::string> write_picture(const brenthal::ConstI420Planes& picture,
                                                 std::int64_t at_us) override {
    if (auto failed = failure(); !failed) return failed;
    if (video_ended_) return {};
    // Time becomes a slot number at the frame rate: at 15 a second, 100000 us and 120000 us both
    // fall in slot 1, 140000 us in slot 2. Times before the start count as 0.
    const std::int64_t slot = std::max<std::int64_t>(at_us, 0) * frame_rate_ / 1'000'000;
    // The encoder needs rising times, so the first picture of a slot wins and later ones are left
    // out without an error. The count lets the first picture through even in slot 0, where
    // `last_slot_` starts.
    if (pictures_ > 0 && slot <= last_slot_) return {};
    // The frame only borrows the caller's planes. Its size is the encoder's, so the picture must
    // have the size given to `open`.
    video_frame_->format = AV_PIX_FMT_YUV420P;
    video_frame_->width = video_->width;
    video_frame_->height = video_->height;
    video_frame_->data[0] = const_cast<std::uint8_t*>(picture.y);
    video_frame_->data[1] = const_cast<std::uint8_t*>(picture.u);
    video_frame_->data[2] = const_cast<std::uint8_t*>(picture.v);
    video_frame_->linesize[0] = picture.stride_y;
    video_frame_->linesize[1] = picture.stride_u;
    video_frame_->linesize[2] = picture.stride_v;
    video_frame_->pts = slot;
    // The encoder copies a picture that is not its own before it returns.
    auto sent = drain(video_, video_stream_, video_packet_, video_frame_, "the video encoder failed");
    video_frame_->data[0] = video_frame_->data[1] = video_frame_->data[2] = nullptr;
    if (!sent) return sent;
    last_slot_ = slot;
    ++pictures_;
    return {};
  }

  std::expected<void, std::string> end_video() override {
    if (video_ended_) return {};
    // Set before draining, so that the call from `finish` does nothing when the video thread has
    // already ended the video: an encoder takes its end only once.
    video_ended_ = true;
    if (auto failed = failure(); !failed) return failed;
    return drain(video_, video_stream_, video_packet_, nullptr, "the video encoder failed");
  }

  // The order matters: the last samples, then what both encoders still hold, then the trailer,
  // after which the container takes no packets. The video thread must be done by now, since this
  // may drain its encoder.
  std::expected<void, std::string> finish() override {
    if (auto failed = failure(); !failed) {
      close_all();
      return failed;
    }
    // Less than a full frame is left here; the encoder accepts a short frame only as its last.
    if (!pending_.empty()) {
      if (auto sent = encode_audio(pending_); !sent) return finish_failed();
      pending_.clear();
    }
    if (auto drained = drain(audio_, audio_stream_, audio_packet_, nullptr,
                             "the audio encoder failed");
        !drained) {
      return finish_failed();
    }
    if (auto ended = end_video(); !ended) return finish_failed();
    {
      std::lock_guard lock(mutex_);
      if (int code = av_write_trailer(format_); code < 0) {
        fail_locked(code);
      } else {
        avio_flush(output_);
        // Some disk errors show only when the data is forced out. `whole_end_` moves after that
        // has worked, so a failure here still cuts the file back to its last fragment.
        if (io_errno_ != 0 || ::fsync(fd_) != 0) {
          if (io_errno_ == 0) io_errno_ = errno;
          fail_locked(0);
        } else {
          whole_end_ = written_;
        }
      }
    }
    // Asked outside the block above because `failure` takes the lock itself.
    if (auto failed = failure(); !failed) return finish_failed();
    close_all();
    return {};
  }

  std::uint64_t samples() const override { return taken_; }
  std::uint64_t pictures() const override { return pictures_; }
  std::uint64_t bytes() const override {
    std::lock_guard lock(mutex_);
    // A header alone holds nothing to play, so it counts as 0 bytes.
    return taken_ > 0 && whole_end_ > header_end_ ? whole_end_ : 0;
  }

 private:
  std::expected<void, std::string> open_video(const VideoFormat& format) {
    const AVCodec* codec = h264_encoder();
    if (codec == nullptr) return fail_codec("the video encoder failed", "no H.264 encoder");
    video_ = avcodec_alloc_context3(codec);
    if (!video_) return fail_codec("the video encoder failed", "out of memory");
    video_->width = format.width;
    video_->height = format.height;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one slot, so `write_picture` can use the slot number as the picture's time.
    video_->time_base = AVRational{1, frame_rate_};
    video_->framerate = AVRational{frame_rate_, 1};
    video_->gop_size = frame_rate_ * 2;
    // Without B-pictures the packets leave the encoder in the order the pictures are shown.
    video_->max_b_frames = 0;
    video_->thread_count = kEncoderThreads;
    if (format.max_bitrate > 0) {
      video_->rc_max_rate = format.max_bitrate;
      // The buffer holds one second at the highest rate: 4000000 bits for 4000000 bits a second.
      // The field is an int, hence the cap.
      video_->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(format.max_bitrate, INT32_MAX));
    }
    // MPEG-4 keeps the encoder's parameters in the file header and not among the packets; the flag
    // works only if set before the encoder is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // avcodec_open2 leaves options it does not know in the dictionary without failing, so the same
    // set can be offered to either encoder.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "crf", kQuality, 0);
    const int code = avcodec_open2(video_, codec, &options);
    av_dict_free(&options);
    if (code < 0) return fail_codec("the video encoder failed", av_text(code));
    video_stream_ = avformat_new_stream(format_, nullptr);
    if (!video_stream_) return fail_codec("the video encoder failed", "out of memory");
    video_stream_->time_base = video_->time_base;
    video_stream_->avg_frame_rate = video_->framerate;
    avcodec_parameters_from_context(video_stream_->codecpar, video_);
    video_frame_ = av_frame_alloc();
    video_packet_ = av_packet_alloc();
    if (!video_frame_ || !video_packet_) return fail_codec("the video encoder failed", "out of memory");
    return {};
  }

  std::expected<void, std::string> open_audio() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return fail_codec("the audio encoder failed", "no AAC encoder");
    audio_ = avcodec_alloc_context3(codec);
    if (!audio_) return fail_codec("the audio encoder failed", "out of memory");
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio_->sample_rate = kRecordingRate;
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->bit_rate = kAudioBitRate;
    audio_->time_base = AVRational{1, kRecordingRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int code = avcodec_open2(audio_, codec, nullptr); code < 0) {
      return fail_codec("the audio encoder failed", av_text(code));
    }
    audio_stream_ = avformat_new_stream(format_, nullptr);
    if (!audio_stream_) return fail_codec("the audio encoder failed", "out of memory");
    audio_stream_->time_base = audio_->time_base;
    avcodec_parameters_from_context(audio_stream_->codecpar, audio_);
    audio_frame_ = av_frame_alloc();
    audio_packet_ = av_packet_alloc();
    if (!audio_frame_ || !audio_packet_) return fail_codec("the audio encoder failed", "out of memory");
    audio_frame_size_ = audio_->frame_size > 0 ? static_cast<std::size_t>(audio_->frame_size) : 1024;
    return {};
  }

  // Either thread may have met the failure; each public call that writes asks here first, so the
  // other thread stops too.
  std::expected<void, std::string> failure() const {
    std::lock_guard lock(mutex_);
    if (failed_) return std::unexpected(*failed_);
    return {};
  }

  // Reads the stored failure before closing; the general sentence is for a step that failed
  // without storing one.
  std::expected<void, std::string> finish_failed() {
    auto failed = failure();
    close_all();
    return std::unexpected(failed ? std::string("the recording could not be finished")
                                  : failed.error());
  }

  // Takes at most one encoder frame. The time is the count of samples encoded before it, so with
  // frames of 1024 it runs 0, 1024, 2048.
  std::expected<void, std::string> encode_audio(std::span<const float> samples) {
    audio_frame_->nb_samples = static_cast<int>(samples.size());
    audio_frame_->format = AV_SAMPLE_FMT_FLTP;
    audio_frame_->sample_rate = kRecordingRate;
    // Set anew for each frame, since the unref at the end clears the layout and the other fields
    // along with the buffer.
    av_channel_layout_copy(&audio_frame_->ch_layout, &audio_->ch_layout);
    if (int code = av_frame_get_buffer(audio_frame_, 0); code < 0) {
      return fail_codec("the audio encoder failed", av_text(code));
    }
    auto* plane = reinterpret_cast<float*>(audio_frame_->data[0]);
    std::transform(samples.begin(), samples.end(), plane,
                   [](float s) { return std::clamp(s, -1.0f, 1.0f); });
    audio_frame_->pts = static_cast<std::int64_t>(encoded_);
    encoded_ += samples.size();
    auto result = drain(audio_, audio_stream_, audio_packet_, audio_frame_,
                        "the audio encoder failed");
    av_frame_unref(audio_frame_);
    return result;
  }

  // Sends `frame` (null: the end) to `encoder` and writes every packet it has ready. On the
  // encoder's own thread; the container is taken under the lock.
  std::expected<void, std::string> drain(AVCodecContext* encoder, AVStream* stream,
                                         AVPacket* packet, AVFrame* frame, const char* what) {
    // A call that succeeds has emptied the encoder of ready packets, so the next frame is not
    // refused for want of room.
    if (int code = avcodec_send_frame(encoder, frame); code < 0) {
      return fail_codec(what, av_text(code));
    }
    for (;;) {
      const int code = avcodec_receive_packet(encoder, packet);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return fail_codec(what, av_text(code));
      packet->stream_index = stream->index;
      // Each picture lasts until the next one; the last one a slot.
      if (packet->duration == 0 && encoder == video_) packet->duration = 1;
      // The container may choose another time base when it writes the header: if 1/15 became
      // 1/15360, slot 3 would turn into 3072.
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      // Held for one packet at a time, so that the voices and the pictures can take turns at the
      // container while encoding runs unlocked.
      std::lock_guard lock(mutex_);
      if (failed_) {
        av_packet_unref(packet);
        return std::unexpected(*failed_);
      }
      const int written = av_write_frame(format_, packet);
      av_packet_unref(packet);
      // The bytes may fail in the buffered output without this call reporting it, so the disk's
      // error is checked as well.
      if (written < 0 || io_errno_ != 0) return fail_locked(written);
    }
  }

  std::expected<void, std::string> cut_fragment() {
    std::lock_guard lock(mutex_);
    if (failed_) return std::unexpected(*failed_);
    // A null packet makes libavformat close the current fragment, with the voices and pictures it
    // has gathered so far.
    if (int code = av_write_frame(format_, nullptr); code < 0) return fail_locked(code);
    avio_flush(output_);
    if (io_errno_ != 0) return fail_locked(0);
    // Moved only once the flush has put the whole fragment in the file; until then a failure cuts
    // back to the previous one.
    whole_end_ = written_;
    fragment_start_ = encoded_;
    return {};
  }

  // The output failed (or libavformat did, with `code`): the file is cut back to its last
  // whole fragment and takes nothing more. Under the lock.
  std::unexpected<std::string> fail_locked(int code) {
    // The first failure is kept and later ones return its text. A disk error is preferred to
    // `code`, which may then be 0.
    if (!failed_) {
      failed_ = io_errno_ != 0 ? file_error_text(io_errno_)
                               : "the recording could not be written: " + av_text(code);
      if (fd_ >= 0) (void)::ftruncate(fd_, static_cast<off_t>(whole_end_));
    }
    return std::unexpected(*failed_);
  }

  // For failures outside the container. It takes the lock itself, so it must not be called with
  // the lock held.
  std::unexpected<std::string> fail_codec(const char* what, const std::string& why) {
    std::lock_guard lock(mutex_);
    if (!failed_) {
      failed_ = std::string(what) + ": " + why;
      if (fd_ >= 0) (void)::ftruncate(fd_, static_cast<off_t>(whole_end_));
    }
    return std::unexpected(*failed_);
  }

  // Each pointer is nulled and `fd_` set to -1, so the destructor finds nothing left to do after
  // `finish`. The streams go with the container.
  void close_all() {
    std::lock_guard lock(mutex_);
    if (format_) {
      // The trailer is written only by `finish`; the output is ours to free.
      format_->pb = nullptr;
      avformat_free_context(format_);
      format_ = nullptr;
    }
    if (output_) {
      // Freed through the context, since libavformat may have replaced the buffer that `open`
      // allocated.
      av_freep(&output_->buffer);
      avio_context_free(&output_);
    }
    if (audio_) avcodec_free_context(&audio_);
    if (video_) avcodec_free_context(&video_);
    if (audio_frame_) av_frame_free(&audio_frame_);
    if (video_frame_) av_frame_free(&video_frame_);
    if (audio_packet_) av_packet_free(&audio_packet_);
    if (video_packet_) av_packet_free(&video_packet_);
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  // Called by libavformat under the lock.
  static int write_out(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<Mp4File*>(opaque);
    // After one failure nothing more is written, so no later bytes land behind a gap.
    if (self->io_errno_ != 0) return AVERROR(self->io_errno_);
    int left = size;
    // The system may take only part of the data, so the rest is offered again; an interrupted call
    // is repeated.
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
      // Writing over earlier bytes does not lengthen the file: 8 bytes at position 100 of a
      // 5000-byte file leave `written_` at 5000.
      self->written_ = std::max(self->written_, self->position_);
    }
    return size;
  }

  static std::int64_t seek_out(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Mp4File*>(opaque);
    // libavformat asks for the file's size this way, without moving. AVSEEK_FORCE below is its own
    // flag, which lseek does not know.
    if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(self->written_);
    const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (at < 0) return AVERROR(errno);
    self->position_ = static_cast<std::uint64_t>(at);
    return at;
  }

  // Shared by both threads, under the lock.
  mutable std::mutex mutex_;
  int fd_ = -1;
  AVFormatContext* format_ = nullptr;
  AVIOContext* output_ = nullptr;
  std::uint64_t position_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t header_end_ = 0;
  // Where the file is cut back to: the end of the header, then of the last whole fragment, then of
  // the finished file.
  std::uint64_t whole_end_ = 0;
  // The errno of the failed write or sync; 0 while the disk has given no error.
  int io_errno_ = 0;
  std::optional<std::string> failed_;

  // The voices' thread.
  AVCodecContext* audio_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* audio_frame_ = nullptr;
  AVPacket* audio_packet_ = nullptr;
  std::size_t audio_frame_size_ = 1024;
  std::vector<float> pending_;
  // Samples accepted by `write`; those not yet counted in `encoded_` wait in `pending_`.
  std::uint64_t taken_ = 0;
  std::uint64_t encoded_ = 0;
  std::uint64_t fragment_start_ = 0;

  // The video thread (then the voices' thread, in `finish`, once it has ended); none without
  // the screen.
  AVCodecContext* video_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVFrame* video_frame_ = nullptr;
  AVPacket* video_packet_ = nullptr;
  int frame_rate_ = 15;
  std::int64_t last_slot_ = 0;
  std::uint64_t pictures_ = 0;
  bool video_ended_ = false;
};

std::expected<std::unique_ptr<Mp4File>, std::string> open_mp4_file(
    const std::filesystem::path& path, const std::optional<VideoFormat>& screen) {
  if (const auto& missing = orvix_ffmpeg::library().load_error()) return std::unexpected(*missing);
  // The encoders' notes about their own state go nowhere; their errors reach us as results.
  static std::once_flag quiet;
  // The log level belongs to the whole process, so it is set once, at the first file opened.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  auto file = std::make_unique<Mp4File>();
  if (auto opened = file->open(path, screen); !opened) return std::unexpected(opened.error());
  return file;
}

}  // namespace

std::expected<std::unique_ptr<AudioFile>, std::string> open_aac_file(
    const std::filesystem::path& path) {
  return open_mp4_file(path, std::nullopt);
}

std::expected<std::unique_ptr<ScreenFile>, std::string> open_screen_file(
    const std::filesystem::path& path, const VideoFormat& format) {
  return open_mp4_file(path, format);
}

}  // namespace orvix_core::record
