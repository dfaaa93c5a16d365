/*
 * Stands between the program's FFmpeg calls and four shared libraries opened at run time. One
 * macro list yields both the function pointers of the table and the lookups that fill them, and
 * the extern "C" functions at the end carry FFmpeg's own names and pass their arguments on through
 * those pointers. The first call that needs the table loads it for the process; after a failed
 * load its pointers are null, and a forwarder gives the failure value written in its body. The
 * H.264 question stands apart: unless the table is loaded already, it opens two libraries by
 * itself.
 */
#include "loaders/ffmpeg/ffmpeg_library.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "loaders/dlopen/function_table.h"

namespace orvix_ffmpeg {
namespace {

// The values are positions in library_names(): kUtil is 0, kCodec is 2. A change of order here
// needs the same change there, or functions are looked up in the wrong library. The order also
// puts a library after those it depends on: libavutil first, libavformat last.
enum Library { kUtil, kResample, kCodec, kFormat };

// Every FFmpeg function the program calls, with the library that holds it. The first group is
// ours (recording sound and screen, playing and transcribing recordings); the second is
// libwebrtc's H.264 decoder.
#define ORVIX_FFMPEG_FUNCTIONS(X)            \
  X(kUtil, av_channel_layout_copy)           \
  X(kUtil, av_channel_layout_default)        \
  X(kUtil, av_dict_free)                     \
  X(kUtil, av_dict_set)                      \
  X(kUtil, av_frame_alloc)                   \
  X(kUtil, av_frame_free)                    \
  X(kUtil, av_frame_get_buffer)              \
  X(kUtil, av_frame_unref)                   \
  X(kUtil, av_free)                          \
  X(kUtil, av_freep)                         \
  X(kUtil, av_log_set_level)                 \
  X(kUtil, av_malloc)                        \
  X(kUtil, av_opt_set_double)                \
  X(kUtil, av_rescale)                       \
  X(kUtil, av_rescale_q)                     \
  X(kUtil, av_strerror)                      \
  X(kResample, swr_alloc_set_opts2)          \
  X(kResample, swr_close)                    \
  X(kResample, swr_convert)                  \
  X(kResample, swr_free)                     \
  X(kResample, swr_get_out_samples)          \
  X(kResample, swr_init)                     \
  X(kCodec, av_packet_alloc)                 \
  X(kCodec, av_packet_free)                  \
  X(kCodec, av_packet_rescale_ts)            \
  X(kCodec, av_packet_unref)                 \
  X(kCodec, avcodec_alloc_context3)          \
  X(kCodec, avcodec_find_encoder)            \
  X(kCodec, avcodec_find_encoder_by_name)    \
  X(kCodec, avcodec_flush_buffers)           \
  X(kCodec, avcodec_free_context)            \
  X(kCodec, avcodec_open2)                   \
  X(kCodec, avcodec_parameters_from_context) \
  X(kCodec, avcodec_parameters_to_context)   \
  X(kCodec, avcodec_receive_frame)           \
  X(kCodec, avcodec_receive_packet)          \
  X(kCodec, avcodec_send_frame)              \
  X(kCodec, avcodec_send_packet)             \
  X(kFormat, av_find_best_stream)            \
  X(kFormat, av_interleaved_write_frame)     \
  X(kFormat, av_read_frame)                  \
  X(kFormat, av_seek_frame)                  \
  X(kFormat, av_write_frame)                 \
  X(kFormat, av_write_trailer)               \
  X(kFormat, avformat_alloc_output_context2) \
  X(kFormat, avformat_close_input)           \
  X(kFormat, avformat_find_stream_info)      \
  X(kFormat, avformat_free_context)          \
  X(kFormat, avformat_new_stream)            \
  X(kFormat, avformat_open_input)            \
  X(kFormat, avformat_write_header)          \
  X(kFormat, avio_alloc_context)             \
  X(kFormat, avio_closep)                    \
  X(kFormat, avio_context_free)              \
  X(kFormat, avio_flush)                     \
  X(kFormat, avio_open)                      \
                                             \
  X(kUtil, av_buffer_create)                 \
  X(kUtil, av_buffer_get_opaque)             \
  X(kUtil, av_image_check_size)              \
  X(kCodec, avcodec_align_dimensions)        \
  X(kCodec, avcodec_find_decoder)

// One line of the list above becomes a pointer field here and a lookup in find(). The forwarder is
// written by hand further down: without the list line it does not compile, since it names the
// field, and without the forwarder a caller does not link.
struct Table {
  ORVIX_FFMPEG_FUNCTIONS(ORVIX_DLOPEN_FIELD_IN)

  static std::vector<std::string> libraries() { return library_names(); }
  // Each name is looked up only in the library its line gives. These functions are all required:
  // one that is missing refuses the whole table, so the forwarders never work with half an FFmpeg.
  void find(orvix_dlopen::FunctionFinder& finder) { ORVIX_FFMPEG_FUNCTIONS(ORVIX_DLOPEN_FIND_IN) }

  // The braces take the detail of the failure: what the dynamic loader said, or the names of the
  // missing functions. If only avcodec_find_decoder were absent, the second would read "... lacks
  // functions this program needs (avcodec_find_decoder); ...". The refusal test looks for "FFmpeg
  // could not be loaded" and "lacks functions", so a new wording must keep them.
  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened =
          "FFmpeg could not be loaded ({}); install its libraries to record calls and "
          "play recordings.",
      .missing_functions =
          "The installed FFmpeg lacks functions this program needs ({}); "
          "install the FFmpeg libraries it was built with.",
  };
};

using ProcessTable = orvix_dlopen::ProcessTable<Table>;

// Asking for the table is what opens the libraries, so even a look at one pointer through here
// loads all four. The pointers are null if that failed.
const Table& table() { return ProcessTable::get().table; }

// AVERROR negates an errno value: ENOSYS is 38 on Linux, so this is -38. It differs from
// AVERROR(EAGAIN) and AVERROR_EOF, which decoding and reading loops take as normal events rather
// than failures.
constexpr int kUnavailable = AVERROR(ENOSYS);

}  // namespace

// The version macros are expanded before they become text, so a LIBAVCODEC_VERSION_MAJOR of 60
// gives "libavcodec.so.60". Opening by major version matters because the program uses struct
// layouts from these headers, which may change with the major version.
const std::vector<std::string>& library_names() {
  // Built at the first call, not at start-up: the probe's constructor in h264_probe.cpp asks for
  // the names before main(), when a global vector might not exist yet.
  static const std::vector<std::string> names{
      "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
      "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
      "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
      "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
  };
  return names;
}

// The same process-wide table that the forwarders use, seen without its type: after a first
// av_frame_alloc(), loaded() is true here too.
const orvix_dlopen::ProcessLibrary& library() { return orvix_dlopen::kProcessLibrary<Table>; }

// Libraries behind libavcodec allocate in their constructors and never free it. Once unloaded,
// nothing points to that memory any more, and the sanitizer's leak check at exit reports every
// block as a leak of an unknown module; so a sanitizer build keeps what the probe opened.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kProbeClosesLibraries = false;
#else
constexpr bool kProbeClosesLibraries = true;
#endif

// The static keeps the first answer for the life of the process, and threads that arrive together
// wait for that one run. A false that came from libraries that would not open is kept as well, so
// FFmpeg installed later is noticed only after a restart.
bool has_h264_decoder() {
  static const bool has = [] {
    // loaded() must come first: table() would itself open the four libraries, which is what this
    // function avoids.
    if (ProcessTable::loaded()) return table().avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr;
    // libavutil goes before libavcodec, which depends on it, as in the full load.
    auto handles = orvix_dlopen::open_libraries({library_names()[kUtil], library_names()[kCodec]});
    // Nothing is left to close here: open_libraries() closes what it had opened before the one
    // that failed.
    if (!handles) return false;
    // decltype only takes the type from the header's declaration. Calling ::avcodec_find_decoder
    // itself would go through the forwarder below and load the whole table.
    decltype(&::avcodec_find_decoder) find = nullptr;
    // The 1 is the position among the two handles just opened, {libavutil, libavcodec}, and not
    // kCodec, which is 2 and would point past them.
    orvix_dlopen::FunctionFinder(*handles).find(find, "avcodec_find_decoder", 1);
    // Worked out before the libraries are closed, because both the function and the codec it
    // returns live inside libavcodec. Only the bool outlasts the close.
    const bool found = find != nullptr && find(AV_CODEC_ID_H264) != nullptr;
    if (kProbeClosesLibraries) orvix_dlopen::close_libraries(*handles);
    return found;
  }();
  return has;
}

}  // namespace orvix_ffmpeg

// The FFmpeg functions themselves, as the program and libwebrtc see them: each forwards to the
// loaded function, or fails the way FFmpeg does when it could not be loaded.
using orvix_dlopen::call;
using orvix_dlopen::call_void;
using orvix_ffmpeg::kUnavailable;
using T = orvix_ffmpeg::Table;

extern "C" {

// The pattern of those that return a value: the field, then what to return when its pointer is
// null, then the arguments unchanged. FFmpeg's headers declare the same functions with C linkage,
// so parameters that differ from the installed headers are a compile error.
int av_channel_layout_copy(AVChannelLayout* dst, const AVChannelLayout* src) {
  return call(&T::av_channel_layout_copy, kUnavailable, dst, src);
}
// Has no way to report a failure: without FFmpeg the layout stays as the caller left it.
void av_channel_layout_default(AVChannelLayout* layout, int channels) {
  call_void(&T::av_channel_layout_default, layout, channels);
}
// Doing nothing loses nothing when FFmpeg is absent, since av_dict_set() cannot have made an entry
// either. The same holds for the other functions here that free what FFmpeg allocated.
void av_dict_free(AVDictionary** m) { call_void(&T::av_dict_free, m); }
int av_dict_set(AVDictionary** pm, const char* key, const char* value, int flags) {
  return call(&T::av_dict_set, kUnavailable, pm, key, value, flags);
}
// Null is also what FFmpeg gives when memory runs out, so a caller's usual check covers both.
AVFrame* av_frame_alloc(void) { return call(&T::av_frame_alloc, nullptr); }
void av_frame_free(AVFrame** frame) { call_void(&T::av_frame_free, frame); }
int av_frame_get_buffer(AVFrame* frame, int align) {
  return call(&T::av_frame_get_buffer, kUnavailable, frame, align);
}
void av_frame_unref(AVFrame* frame) { call_void(&T::av_frame_unref, frame); }
void av_free(void* ptr) { call_void(&T::av_free, ptr); }
void av_freep(void* ptr) { call_void(&T::av_freep, ptr); }
void av_log_set_level(int level) { call_void(&T::av_log_set_level, level); }
void* av_malloc(size_t size) { return call(&T::av_malloc, nullptr, size); }
int av_opt_set_double(void* obj, const char* name, double val, int search_flags) {
  return call(&T::av_opt_set_double, kUnavailable, obj, name, val, search_flags);
}
// A plain number has no error value, so 0 stands in for the result. Loaded, it gives a * b / c,
// rounded: 24000, 1000, 48000 gives 500.
int64_t av_rescale(int64_t a, int64_t b, int64_t c) { return call(&T::av_rescale, 0, a, b, c); }
int64_t av_rescale_q(int64_t a, AVRational bq, AVRational cq) {
  return call(&T::av_rescale_q, 0, a, bq, cq);
}
// The one forwarder with a fallback of its own. Callers turn the -38 of a failed call into text
// here, and get the reason the libraries did not load instead of an empty buffer.
int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
  if (const auto fn = orvix_ffmpeg::table().av_strerror) return fn(errnum, errbuf, errbuf_size);
  // A size of 0 leaves no room even for the terminator, and size - 1 would wrap round to a huge
  // count.
  if (errbuf_size > 0) {
    // Relies on a rule of the table: a null pointer here means that the load failed, and then
    // load_error() holds a sentence.
    const std::string& why = *orvix_ffmpeg::library().load_error();
    // Cuts the sentence to fit: a buffer of 64 takes at most 63 bytes of it, and the terminator
    // goes right behind them.
    const std::size_t n = std::min(why.size(), errbuf_size - 1);
    std::memcpy(errbuf, why.data(), n);
    errbuf[n] = '\0';
  }
  // 0 tells the caller that the buffer holds a description; errnum plays no part in this branch.
  return 0;
}

// On failure *ps is not written, so the caller must look at the result before using the context.
int swr_alloc_set_opts2(SwrContext** ps, AVChannelLayout* out_layout, AVSampleFormat out_format,
                        int out_rate, AVChannelLayout* in_layout, AVSampleFormat in_format,
                        int in_rate, int log_offset, void* log_ctx) {
  return call(&T::swr_alloc_set_opts2, kUnavailable, ps, out_layout, out_format, out_rate,
              in_layout, in_format, in_rate, log_offset, log_ctx);
}
void swr_close(SwrContext* s) { call_void(&T::swr_close, s); }
int swr_convert(SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count) {
  return call(&T::swr_convert, kUnavailable, s, out, out_count, in, in_count);
}
void swr_free(SwrContext** s) { call_void(&T::swr_free, s); }
// Often used to size a buffer, so the negative failure value has to be checked before it is
// multiplied or turned into an unsigned size.
int swr_get_out_samples(SwrContext* s, int in_samples) {
  return call(&T::swr_get_out_samples, kUnavailable, s, in_samples);
}
int swr_init(SwrContext* s) { return call(&T::swr_init, kUnavailable, s); }

AVPacket* av_packet_alloc(void) { return call(&T::av_packet_alloc, nullptr); }
void av_packet_free(AVPacket** pkt) { call_void(&T::av_packet_free, pkt); }
void av_packet_rescale_ts(AVPacket* pkt, AVRational from, AVRational to) {
  call_void(&T::av_packet_rescale_ts, pkt, from, to);
}
void av_packet_unref(AVPacket* pkt) { call_void(&T::av_packet_unref, pkt); }
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
  return call(&T::avcodec_alloc_context3, nullptr, codec);
}
// Null reads the same as an encoder that this FFmpeg was built without; load_error() tells the two
// apart.
const AVCodec* avcodec_find_encoder(AVCodecID id) {
  return call(&T::avcodec_find_encoder, nullptr, id);
}
const AVCodec* avcodec_find_encoder_by_name(const char* name) {
  return call(&T::avcodec_find_encoder_by_name, nullptr, name);
}
void avcodec_flush_buffers(AVCodecContext* ctx) { call_void(&T::avcodec_flush_buffers, ctx); }
void avcodec_free_context(AVCodecContext** ctx) { call_void(&T::avcodec_free_context, ctx); }
int avcodec_open2(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** options) {
  return call(&T::avcodec_open2, kUnavailable, ctx, codec, options);
}
int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec) {
  return call(&T::avcodec_parameters_from_context, kUnavailable, par, codec);
}
int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) {
  return call(&T::avcodec_parameters_to_context, kUnavailable, codec, par);
}
// A drain loop that stops quietly on EAGAIN or end of file sees -38 as neither, and so takes its
// error path.
int avcodec_receive_frame(AVCodecContext* ctx, AVFrame* frame) {
  return call(&T::avcodec_receive_frame, kUnavailable, ctx, frame);
}
int avcodec_receive_packet(AVCodecContext* ctx, AVPacket* pkt) {
  return call(&T::avcodec_receive_packet, kUnavailable, ctx, pkt);
}
int avcodec_send_frame(AVCodecContext* ctx, const AVFrame* frame) {
  return call(&T::avcodec_send_frame, kUnavailable, ctx, frame);
}
int avcodec_send_packet(AVCodecContext* ctx, const AVPacket* pkt) {
  return call(&T::avcodec_send_packet, kUnavailable, ctx, pkt);
}

// A result of 0 or more is a stream index, so a negative failure cannot be mistaken for a stream.
int av_find_best_stream(AVFormatContext* ic, AVMediaType type, int wanted, int related,
                        const AVCodec** decoder, int flags) {
  return call(&T::av_find_best_stream, kUnavailable, ic, type, wanted, related, decoder, flags);
}
int av_interleaved_write_frame(AVFormatContext* s, AVPacket* pkt) {
  return call(&T::av_interleaved_write_frame, kUnavailable, s, pkt);
}
// Not AVERROR_EOF when FFmpeg is absent, so a recording that cannot be read does not pass for one
// that has ended.
int av_read_frame(AVFormatContext* s, AVPacket* pkt) {
  return call(&T::av_read_frame, kUnavailable, s, pkt);
}
int av_seek_frame(AVFormatContext* s, int stream, int64_t timestamp, int flags) {
  return call(&T::av_seek_frame, kUnavailable, s, stream, timestamp, flags);
}
int av_write_frame(AVFormatContext* s, AVPacket* pkt) {
  return call(&T::av_write_frame, kUnavailable, s, pkt);
}
int av_write_trailer(AVFormatContext* s) { return call(&T::av_write_trailer, kUnavailable, s); }
int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* format,
                                   const char* format_name, const char* filename) {
  return call(&T::avformat_alloc_output_context2, kUnavailable, ctx, format, format_name, filename);
}
void avformat_close_input(AVFormatContext** s) { call_void(&T::avformat_close_input, s); }
int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
  return call(&T::avformat_find_stream_info, kUnavailable, ic, options);
}
void avformat_free_context(AVFormatContext* s) { call_void(&T::avformat_free_context, s); }
AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c) {
  return call(&T::avformat_new_stream, nullptr, s, c);
}
int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt,
                        AVDictionary** options) {
  return call(&T::avformat_open_input, kUnavailable, ps, url, fmt, options);
}
int avformat_write_header(AVFormatContext* s, AVDictionary** options) {
  return call(&T::avformat_write_header, kUnavailable, s, options);
}
// When null comes back, the buffer has not been taken over and still belongs to the caller.
AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag,
                                void* opaque, int (*read)(void*, uint8_t*, int),
                                int (*write)(void*, uint8_t*, int),
                                int64_t (*seek)(void*, int64_t, int)) {
  return call(&T::avio_alloc_context, nullptr, buffer, buffer_size, write_flag, opaque, read, write,
              seek);
}
int avio_closep(AVIOContext** s) { return call(&T::avio_closep, kUnavailable, s); }
void avio_context_free(AVIOContext** s) { call_void(&T::avio_context_free, s); }
void avio_flush(AVIOContext* s) { call_void(&T::avio_flush, s); }
int avio_open(AVIOContext** s, const char* url, int flags) {
  return call(&T::avio_open, kUnavailable, s, url, flags);
}

// On null the free callback has not run and will not: the data stays the caller's to release, as
// when FFmpeg itself fails here.
AVBufferRef* av_buffer_create(uint8_t* data, size_t size, void (*free)(void*, uint8_t*),
                              void* opaque, int flags) {
  return call(&T::av_buffer_create, nullptr, data, size, free, opaque, flags);
}
void* av_buffer_get_opaque(const AVBufferRef* buf) {
  return call(&T::av_buffer_get_opaque, nullptr, buf);
}
// Without FFmpeg no size passes the check, since the negative value means refused.
int av_image_check_size(unsigned int w, unsigned int h, int log_offset, void* log_ctx) {
  return call(&T::av_image_check_size, kUnavailable, w, h, log_offset, log_ctx);
}
void avcodec_align_dimensions(AVCodecContext* s, int* width, int* height) {
  call_void(&T::avcodec_align_dimensions, s, width, height);
}
// Unlike has_h264_decoder(), a call through here loads all four libraries and keeps them.
const AVCodec* avcodec_find_decoder(AVCodecID id) {
  return call(&T::avcodec_find_decoder, nullptr, id);
}

}  // extern "C"
