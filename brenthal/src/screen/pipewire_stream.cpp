#include "brenthal/src/screen/pipewire_stream.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <atomic>

#include "brenthal/src/screen/pipewire_frame.h"
#include "brenthal/src/screen/pipewire_library.h"

namespace brenthal {
namespace {

// Larger outputs than this are refused rather than mapped: 8K, with room for a second screen.
constexpr int kMaxSide = 16384;
// Buffers asked of the producer: the newest one kept here, one being read, and two for the
// producer to fill meanwhile.
constexpr int kBuffers = 4;

}  // namespace

// What the stream's PipeWire thread and the capture thread share. Every field but the PipeWire
// objects' pointers is guarded by the thread loop's lock.
struct PipeWireStream::State {
  const PipeWireLibrary* pw = nullptr;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook core_listener{};
  spa_hook stream_listener{};

  int width = 0;   // of the negotiated format; 0 before
  int height = 0;
  pw_buffer* newest = nullptr;  // the newest frame, not yet given back
  pw_buffer* held = nullptr;    // the one acquire() gave out, until release()
  std::atomic<bool> failed{false};

  // Gives `buffer` back to the producer unless it is still the newest or held.
  void give_back(pw_buffer* buffer) {
    if (buffer && buffer != newest && buffer != held) pw->pw_stream_queue_buffer(stream, buffer);
  }

  // The frame in `buffer`, or none when it holds none that can be read within its bounds
  // (pipewire_frame.h).
  [[nodiscard]] std::optional<Frame> frame_of(pw_buffer* buffer) const;
};

namespace {

using State = PipeWireStream::State;

void on_core_error(void* data, uint32_t id, int /*seq*/, int /*res*/, const char* /*message*/) {
  if (id == PW_ID_CORE) static_cast<State*>(data)->failed = true;
}

void on_state_changed(void* data, pw_stream_state /*old*/, pw_stream_state state,
                      const char* /*error*/) {
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
    static_cast<State*>(data)->failed = true;
  }
}

void on_param_changed(void* data, uint32_t id, const spa_pod* param) {
  auto& s = *static_cast<State*>(data);
  if (id != SPA_PARAM_Format || !param) return;
  spa_video_info_raw info{};
  if (spa_format_video_raw_parse(param, &info) < 0 || info.size.width == 0 ||
      info.size.height == 0 || info.size.width > kMaxSide || info.size.height > kMaxSide) {
    s.failed = true;
    return;
  }
  s.width = static_cast<int>(info.size.width);
  s.height = static_cast<int>(info.size.height);
  const int stride = s.width * 4;

  uint8_t bytes[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
  const spa_pod* params[2];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
      SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(kBuffers, 3, 16),
      SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_size, SPA_POD_CHOICE_RANGE_Int(stride * s.height, stride * s.height,
                                                       INT32_MAX),
      SPA_PARAM_BUFFERS_stride, SPA_POD_CHOICE_RANGE_Int(stride, stride, INT32_MAX),
      SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  // Where a window is shared, the producer may send a larger picture with the window's place in
  // it.
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
      SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
  s.pw->pw_stream_update_params(s.stream, params, 2);
}

void on_remove_buffer(void* data, pw_buffer* buffer) {
  auto& s = *static_cast<State*>(data);
  // Its memory is unmapped once this returns: a capture reading it finishes first.
  while (s.held == buffer) s.pw->pw_thread_loop_wait(s.loop);
  if (s.newest == buffer) s.newest = nullptr;
}

void on_process(void* data) {
  auto& s = *static_cast<State*>(data);
  pw_buffer* latest = nullptr;
  while (pw_buffer* buffer = s.pw->pw_stream_dequeue_buffer(s.stream)) {
    if (latest) s.pw->pw_stream_queue_buffer(s.stream, latest);
    latest = buffer;
  }
  if (!latest) return;
  if (!s.frame_of(latest)) {
    // Nothing new in it (an empty or damaged chunk): the newest frame stays.
    s.pw->pw_stream_queue_buffer(s.stream, latest);
    return;
  }
  pw_buffer* older = s.newest;
  s.newest = latest;
  s.give_back(older);
}

constexpr pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = on_core_error;
  return events;
}();

constexpr pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = on_state_changed;
  events.param_changed = on_param_changed;
  events.remove_buffer = on_remove_buffer;
  events.process = on_process;
  return events;
}();

// The formats offered: any size and rate the producer has, in the two pixel layouts a capture
// reads as they are.
const spa_pod* format_param(spa_pod_builder& b) {
  spa_rectangle size{1280, 720};
  spa_rectangle min_size{1, 1};
  spa_rectangle max_size{kMaxSide, kMaxSide};
  spa_fraction rate{30, 1};
  spa_fraction min_rate{0, 1};
  spa_fraction max_rate{60, 1};
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
      SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                             SPA_VIDEO_FORMAT_BGRA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &min_size, &max_size),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &min_rate, &max_rate)));
}

}  // namespace

std::optional<PipeWireStream::Frame> State::frame_of(pw_buffer* buffer) const {
  if (!buffer->buffer) return std::nullopt;
  const auto frame = frame_in(*buffer->buffer, width, height);
  if (!frame) return std::nullopt;
  return Frame{frame->data, frame->width, frame->height, frame->stride};
}

std::expected<std::unique_ptr<PipeWireStream>, std::string> PipeWireStream::open(int fd,
                                                                                 uint32_t node) {
  const PipeWireLibrary* pw = pipewire_library();
  if (!pw) {
    close(fd);
    return std::unexpected(pipewire_load_error().value_or("PipeWire could not be loaded"));
  }
  auto state = std::make_unique<State>();
  State& s = *state;
  s.pw = pw;
  s.loop = pw->pw_thread_loop_new("orvix-pipewire", nullptr);
  if (!s.loop) {
    close(fd);
    return std::unexpected("PipeWire's thread could not be made");
  }
  // From here the stream's destructor undoes whatever was made.
  std::unique_ptr<PipeWireStream> stream(new PipeWireStream(std::move(state)));
  pw->pw_thread_loop_lock(s.loop);
  s.context = pw->pw_context_new(pw->pw_thread_loop_get_loop(s.loop), nullptr, 0);
  if (s.context) s.core = pw->pw_context_connect_fd(s.context, fd, nullptr, 0);
  if (!s.core) {
    if (!s.context) close(fd);
    pw->pw_thread_loop_unlock(s.loop);
    return std::unexpected("PipeWire could not be reached through the desktop's portal");
  }
  pw_core_add_listener(s.core, &s.core_listener, &kCoreEvents, &s);
  s.stream = pw->pw_stream_new(
      s.core, "orvix-screen",
      pw->pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                            PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!s.stream) {
    pw->pw_thread_loop_unlock(s.loop);
    return std::unexpected("PipeWire's stream could not be made");
  }
  pw->pw_stream_add_listener(s.stream, &s.stream_listener, &kStreamEvents, &s);
  uint8_t bytes[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
  const spa_pod* params[] = {format_param(b)};
  const int connected = pw->pw_stream_connect(
      s.stream, PW_DIRECTION_INPUT, node,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
      params, 1);
  pw->pw_thread_loop_unlock(s.loop);
  if (connected < 0) return std::unexpected("PipeWire's stream could not be connected");
  if (pw->pw_thread_loop_start(s.loop) < 0) {
    return std::unexpected("PipeWire's thread could not be started");
  }
  return stream;
}

PipeWireStream::PipeWireStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

PipeWireStream::~PipeWireStream() {
  State& s = *state_;
  const PipeWireLibrary* pw = s.pw;
  // Stopping the thread first: nothing runs on it while the objects go.
  pw->pw_thread_loop_stop(s.loop);
  if (s.stream) {
    spa_hook_remove(&s.stream_listener);
    pw->pw_stream_disconnect(s.stream);
    pw->pw_stream_destroy(s.stream);
  }
  if (s.core) {
    spa_hook_remove(&s.core_listener);
    pw->pw_core_disconnect(s.core);
  }
  if (s.context) pw->pw_context_destroy(s.context);
  pw->pw_thread_loop_destroy(s.loop);
}

std::optional<PipeWireStream::Frame> PipeWireStream::acquire() {
  State& s = *state_;
  s.pw->pw_thread_loop_lock(s.loop);
  std::optional<Frame> frame;
  if (s.newest && !s.held) {
    frame = s.frame_of(s.newest);
    if (frame) s.held = s.newest;
  }
  s.pw->pw_thread_loop_unlock(s.loop);
  return frame;
}

void PipeWireStream::release() {
  State& s = *state_;
  s.pw->pw_thread_loop_lock(s.loop);
  pw_buffer* done = s.held;
  s.held = nullptr;
  s.give_back(done);
  s.pw->pw_thread_loop_signal(s.loop, false);
  s.pw->pw_thread_loop_unlock(s.loop);
}

bool PipeWireStream::failed() const { return state_->failed; }

}  // namespace brenthal
