/*
 * Builds a sine wave and encodes float samples to AAC in an MP4 file through FFmpeg. The writer
 * sets up muxer, encoder and file, feeds the samples one encoder frame at a time, and moves
 * finished packets to the file after each frame. At the end it flushes the encoder and writes the
 * trailer. The steps share one error string: once it is set no further frame is sent, yet the
 * release code at the bottom still runs.
 */
#include "core/testing/recorded_audio_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvix_core::testing {

std::vector<float> tone(float hz, float seconds, int rate, float level) {
  // The cast drops a fractional last sample: 0.5 s at 44100 gives 22050 samples, 0.00001 s gives
  // none.
  std::vector<float> out(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = level * std::sin(2 * std::numbers::pi_v<float> * hz * static_cast<float>(i) /
                              static_cast<float>(rate));
  }
  return out;
}

std::expected<void, std::string> write_m4a(const std::filesystem::path& path,
                                           std::span<const float> samples, int rate, int channels) {
  auto fail = [](const char* what) { return std::unexpected(std::string(what)); };
  AVFormatContext* out = nullptr;
  // Nothing else is allocated yet, so this is the one failure that can return without the release
  // code below.
  if (avformat_alloc_output_context2(&out, nullptr, "ipod", path.c_str()) < 0) {
    return fail("no m4a muxer");
  }
  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* codec = aac != nullptr ? avcodec_alloc_context3(aac) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::string error;
  // Receiving stops with a nonzero code both when the encoder wants more input and when it is
  // fully flushed, so the same loop serves after each frame and at the end. Timestamps are
  // converted because the muxer may pick another time base for the stream than the encoder's.
  auto drain = [&]() {
    while (avcodec_receive_packet(codec, packet) == 0) {
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) error = "writing a packet";
    }
  };
  if (stream == nullptr || codec == nullptr || frame == nullptr || packet == nullptr) {
    error = "no AAC encoder";
  } else {
    codec->sample_rate = rate;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->bit_rate = 96000;
    // One tick is one sample, so a frame's pts is simply its offset in `samples`.
    codec->time_base = AVRational{1, rate};
    // This flag must be set before the encoder opens: MP4 keeps the codec's setup data in the file
    // header, not in the packets.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, aac, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
      error = "opening the encoder";
    } else if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
               avformat_write_header(out, nullptr) < 0) {
      error = "opening the file";
    }
  }
  for (std::size_t at = 0; error.empty() && at < samples.size();) {
    // The last frame may be short: with a frame size of 1024, 2500 samples go out as 1024, 1024
    // and 452.
    const auto n =
        std::min<std::size_t>(static_cast<std::size_t>(codec->frame_size), samples.size() - at);
    frame->nb_samples = static_cast<int>(n);
    frame->format = codec->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      error = "a frame buffer";
      break;
    }
    for (int c = 0; c < channels; ++c) {
      // The sample format is planar, one buffer per channel, so each channel gets its own copy of
      // the mono samples.
      std::copy_n(samples.data() + at, n, reinterpret_cast<float*>(frame->data[c]));
    }
    frame->pts = static_cast<std::int64_t>(at);
    if (avcodec_send_frame(codec, frame) < 0) error = "encoding";
    // The encoder holds its own reference to the data; dropping ours lets the next round allocate
    // a new buffer in the same frame.
    av_frame_unref(frame);
    drain();
    at += n;
  }
  if (error.empty()) {
    // A null frame tells the encoder that the input has ended; without it the samples it still
    // holds back would be missing from the file.
    avcodec_send_frame(codec, nullptr);
    drain();
    if (av_write_trailer(out) < 0) error = "writing the end";
  }
  // Freeing the format context does not close the file, so that comes first; `pb` is null if the
  // file was not opened.
  if (out->pb != nullptr) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_free_context(out);
  if (!error.empty()) return fail(error.c_str());
  return {};
}

}  // namespace orvix_core::testing
