/*
 * Defines the PulseAudio client functions under their own names, so that callers use the ordinary
 * PulseAudio headers while the real functions are looked up at run time in two libraries, the main
 * client library and the simple API. One macro list produces both the function pointers of Table
 * and the lookups that fill them. Most forwarders hand a pointer to a Table member, a failure
 * value and their arguments to call() or call_void(). The simple API calls that report through an
 * error out-parameter, and pa_strerror, test the pointer themselves, because a fixed failure value
 * is not enough for them. All of them share the one process-wide table.
 */
#include "loaders/pulse/pulse_library.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <string>
#include <vector>

#include "loaders/dlopen/function_table.h"

namespace orvix_pulse {
namespace {

// Tags each function in the list below with its library. The enumerators stand in the same order
// as the names in Table::libraries(), so a change to one needs the same change to the other.
enum Library { kPulse, kSimple };

// Every PulseAudio function the program calls, with the library that holds it.
#define ORVIX_PULSE_FUNCTIONS(X)               \
  X(kPulse, pa_context_connect)                \
  X(kPulse, pa_context_disconnect)             \
  X(kPulse, pa_context_errno)                  \
  X(kPulse, pa_context_get_sink_info_list)     \
  X(kPulse, pa_context_get_source_info_list)   \
  X(kPulse, pa_context_get_state)              \
  X(kPulse, pa_context_new)                    \
  X(kPulse, pa_context_set_subscribe_callback) \
  X(kPulse, pa_context_subscribe)              \
  X(kPulse, pa_context_unref)                  \
  X(kPulse, pa_mainloop_free)                  \
  X(kPulse, pa_mainloop_get_api)               \
  X(kPulse, pa_mainloop_iterate)               \
  X(kPulse, pa_mainloop_new)                   \
  X(kPulse, pa_mainloop_wakeup)                \
  X(kPulse, pa_operation_unref)                \
  X(kPulse, pa_stream_begin_write)             \
  X(kPulse, pa_stream_cancel_write)            \
  X(kPulse, pa_stream_connect_playback)        \
  X(kPulse, pa_stream_connect_record)          \
  X(kPulse, pa_stream_disconnect)              \
  X(kPulse, pa_stream_drop)                    \
  X(kPulse, pa_stream_get_device_name)         \
  X(kPulse, pa_stream_get_latency)             \
  X(kPulse, pa_stream_get_state)               \
  X(kPulse, pa_stream_new)                     \
  X(kPulse, pa_stream_peek)                    \
  X(kPulse, pa_stream_readable_size)           \
  X(kPulse, pa_stream_set_moved_callback)      \
  X(kPulse, pa_stream_set_read_callback)       \
  X(kPulse, pa_stream_set_write_callback)      \
  X(kPulse, pa_stream_unref)                   \
  X(kPulse, pa_stream_update_timing_info)      \
  X(kPulse, pa_stream_write)                   \
  X(kPulse, pa_strerror)                       \
  X(kSimple, pa_simple_drain)                  \
  X(kSimple, pa_simple_flush)                  \
  X(kSimple, pa_simple_free)                   \
  X(kSimple, pa_simple_new)                    \
  X(kSimple, pa_simple_read)                   \
  X(kSimple, pa_simple_write)

// The list is expanded twice here, once into fields and once into lookups, so a field cannot exist
// without its lookup. A new function needs a line in the list and a forwarder in the extern "C"
// block; a forwarder without its line does not compile, since &T::name then names no member.
struct Table {
  ORVIX_PULSE_FUNCTIONS(ORVIX_DLOPEN_FIELD_IN)

  static std::vector<std::string> libraries() {
    // The main library comes first and the simple one second, matching kPulse and kSimple.
    return {ORVIX_PULSE_LIBRARY, ORVIX_PULSE_SIMPLE_LIBRARY};
  }
  void find(orvix_dlopen::FunctionFinder& finder) { ORVIX_PULSE_FUNCTIONS(ORVIX_DLOPEN_FIND_IN) }

  // Each sentence has one {} for the detail of the failure. The not_opened text can reach users
  // through pa_strerror, so it is worded for them and says what to install.
  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened = "PulseAudio could not be loaded ({}); install its client libraries for sound.",
      .missing_functions =
          "The installed PulseAudio lacks functions this program needs ({}); "
          "install the PulseAudio it was built with.",
  };
};

using ProcessTable = orvix_dlopen::ProcessTable<Table>;

// Gives direct access to the function pointers, for forwarders that must do more on failure than
// return a fixed value. A null pointer there means the function is not available.
const Table& table() { return ProcessTable::get().table; }

// The error out-parameter of the simple API, when the library is not there.
template <class R>
R fail_with_error(R failed, int* error) {
  // The simple API lets a caller pass null when it does not want the code. The code is stored
  // positive, as pa_strerror expects it, and not negated as in the int results of the asynchronous
  // API.
  if (error != nullptr) *error = PA_ERR_NOTSUPPORTED;
  return failed;
}

}  // namespace

const orvix_dlopen::ProcessLibrary& library() { return orvix_dlopen::kProcessLibrary<Table>; }

}  // namespace orvix_pulse

// The PulseAudio functions themselves, as the program sees them: each forwards to the loaded
// function, or fails the way PulseAudio does when it could not be loaded.
using orvix_dlopen::call;
using orvix_dlopen::call_void;
using orvix_pulse::fail_with_error;
using T = orvix_pulse::Table;

extern "C" {

// The int calls of the asynchronous API report failure as a negated error code, so
// PA_ERR_NOTSUPPORTED is negated here and in the forwarders like it; a caller's test for a result
// below zero then catches it.
int pa_context_connect(pa_context* c, const char* server, pa_context_flags_t flags,
                       const pa_spawn_api* api) {
  return call(&T::pa_context_connect, -PA_ERR_NOTSUPPORTED, c, server, flags, api);
}
void pa_context_disconnect(pa_context* c) { call_void(&T::pa_context_disconnect, c); }
void pa_context_set_subscribe_callback(pa_context* c, pa_context_subscribe_cb_t cb,
                                       void* userdata) {
  call_void(&T::pa_context_set_subscribe_callback, c, cb, userdata);
}
// A null operation means that no request was made, so cb will not run. A caller that waits for cb
// has to check the result first. The same holds for the other forwarders that return a
// pa_operation.
pa_operation* pa_context_subscribe(pa_context* c, pa_subscription_mask_t m,
                                   pa_context_success_cb_t cb, void* userdata) {
  return call(&T::pa_context_subscribe, nullptr, c, m, cb, userdata);
}
int pa_context_errno(const pa_context* c) {
  // Positive, unlike the results of the other int calls: this function returns the error code
  // itself, ready for pa_strerror.
  return call(&T::pa_context_errno, PA_ERR_NOTSUPPORTED, c);
}
pa_operation* pa_context_get_sink_info_list(pa_context* c, pa_sink_info_cb_t cb, void* userdata) {
  return call(&T::pa_context_get_sink_info_list, nullptr, c, cb, userdata);
}
pa_operation* pa_context_get_source_info_list(pa_context* c, pa_source_info_cb_t cb,
                                              void* userdata) {
  return call(&T::pa_context_get_source_info_list, nullptr, c, cb, userdata);
}
pa_context_state_t pa_context_get_state(const pa_context* c) {
  // FAILED is a final state, so a caller that polls until the context is ready or has failed stops
  // waiting.
  return call(&T::pa_context_get_state, PA_CONTEXT_FAILED, c);
}
pa_context* pa_context_new(pa_mainloop_api* mainloop, const char* name) {
  return call(&T::pa_context_new, nullptr, mainloop, name);
}
void pa_context_unref(pa_context* c) { call_void(&T::pa_context_unref, c); }
void pa_mainloop_free(pa_mainloop* m) { call_void(&T::pa_mainloop_free, m); }
pa_mainloop_api* pa_mainloop_get_api(pa_mainloop* m) {
  return call(&T::pa_mainloop_get_api, nullptr, m);
}
int pa_mainloop_iterate(pa_mainloop* m, int block, int* retval) {
  // A negative result ends a loop that iterates until an error; 0 would mean that nothing was
  // dispatched and could keep it spinning. The fallback does not set retval.
  return call(&T::pa_mainloop_iterate, -PA_ERR_NOTSUPPORTED, m, block, retval);
}
// First link of the usual chain: main loop, its api, context, stream. Each gives null without the
// library, so a caller can stop at the first null.
pa_mainloop* pa_mainloop_new(void) { return call(&T::pa_mainloop_new, nullptr); }
void pa_mainloop_wakeup(pa_mainloop* m) { call_void(&T::pa_mainloop_wakeup, m); }
void pa_operation_unref(pa_operation* o) { call_void(&T::pa_operation_unref, o); }

int pa_stream_connect_playback(pa_stream* s, const char* dev, const pa_buffer_attr* attr,
                               pa_stream_flags_t flags, const pa_cvolume* volume,
                               pa_stream* sync_stream) {
  return call(&T::pa_stream_connect_playback, -PA_ERR_NOTSUPPORTED, s, dev, attr, flags, volume,
              sync_stream);
}
int pa_stream_connect_record(pa_stream* s, const char* dev, const pa_buffer_attr* attr,
                             pa_stream_flags_t flags) {
  return call(&T::pa_stream_connect_record, -PA_ERR_NOTSUPPORTED, s, dev, attr, flags);
}
int pa_stream_disconnect(pa_stream* s) {
  return call(&T::pa_stream_disconnect, -PA_ERR_NOTSUPPORTED, s);
}
int pa_stream_begin_write(pa_stream* p, void** data, size_t* nbytes) {
  // On this failure data and nbytes are not filled in, so the caller must check the result before
  // it uses the buffer. pa_stream_peek and the outputs of pa_stream_get_latency follow the same
  // rule.
  return call(&T::pa_stream_begin_write, -PA_ERR_NOTSUPPORTED, p, data, nbytes);
}
int pa_stream_cancel_write(pa_stream* p) {
  return call(&T::pa_stream_cancel_write, -PA_ERR_NOTSUPPORTED, p);
}
int pa_stream_drop(pa_stream* p) { return call(&T::pa_stream_drop, -PA_ERR_NOTSUPPORTED, p); }
const char* pa_stream_get_device_name(const pa_stream* s) {
  return call(&T::pa_stream_get_device_name, static_cast<const char*>(nullptr), s);
}
int pa_stream_get_latency(pa_stream* s, pa_usec_t* r_usec, int* negative) {
  return call(&T::pa_stream_get_latency, -PA_ERR_NOTSUPPORTED, s, r_usec, negative);
}
pa_stream_state_t pa_stream_get_state(const pa_stream* p) {
  // As with the context, FAILED ends a wait for the stream to become ready.
  return call(&T::pa_stream_get_state, PA_STREAM_FAILED, p);
}
pa_stream* pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss,
                         const pa_channel_map* map) {
  return call(&T::pa_stream_new, nullptr, c, name, ss, map);
}
int pa_stream_peek(pa_stream* p, const void** data, size_t* nbytes) {
  return call(&T::pa_stream_peek, -PA_ERR_NOTSUPPORTED, p, data, nbytes);
}
size_t pa_stream_readable_size(const pa_stream* p) {
  // (size_t)-1 is PulseAudio's error value for this call. 0 would read as a stream that merely has
  // no data yet, and a caller would go on waiting.
  return call(&T::pa_stream_readable_size, static_cast<size_t>(-1), p);
}
void pa_stream_set_moved_callback(pa_stream* p, pa_stream_notify_cb_t cb, void* userdata) {
  call_void(&T::pa_stream_set_moved_callback, p, cb, userdata);
}
void pa_stream_set_read_callback(pa_stream* p, pa_stream_request_cb_t cb, void* userdata) {
  call_void(&T::pa_stream_set_read_callback, p, cb, userdata);
}
void pa_stream_set_write_callback(pa_stream* p, pa_stream_request_cb_t cb, void* userdata) {
  call_void(&T::pa_stream_set_write_callback, p, cb, userdata);
}
void pa_stream_unref(pa_stream* s) { call_void(&T::pa_stream_unref, s); }
pa_operation* pa_stream_update_timing_info(pa_stream* p, pa_stream_success_cb_t cb,
                                           void* userdata) {
  return call(&T::pa_stream_update_timing_info, nullptr, p, cb, userdata);
}
int pa_stream_write(pa_stream* p, const void* data, size_t nbytes, pa_free_cb_t free_cb,
                    int64_t offset, pa_seek_mode_t seek) {
  // When the call fails here free_cb is not run, so the data still belongs to the caller.
  return call(&T::pa_stream_write, -PA_ERR_NOTSUPPORTED, p, data, nbytes, free_cb, offset, seek);
}
const char* pa_strerror(int error) {
  if (const auto fn = orvix_pulse::table().pa_strerror) return fn(error);
  // Without the library the code passed in is ignored and the loading sentence is returned, so
  // code that prints pa_strerror(PA_ERR_NOTSUPPORTED) shows why sound is missing. This relies on
  // load_error() holding a sentence whenever the pointer is null. The text belongs to the library
  // object, and the caller must not free it.
  return orvix_pulse::library().load_error()->c_str();
}

int pa_simple_drain(pa_simple* s, int* error) {
  if (const auto fn = orvix_pulse::table().pa_simple_drain) return fn(s, error);
  // For example, without the library pa_simple_drain(s, &e) returns -1 and leaves
  // PA_ERR_NOTSUPPORTED in e. The simple API's detail is in e, not in the result.
  return fail_with_error(-1, error);
}
int pa_simple_flush(pa_simple* s, int* error) {
  if (const auto fn = orvix_pulse::table().pa_simple_flush) return fn(s, error);
  return fail_with_error(-1, error);
}
void pa_simple_free(pa_simple* s) { call_void(&T::pa_simple_free, s); }
pa_simple* pa_simple_new(const char* server, const char* name, pa_stream_direction_t dir,
                         const char* dev, const char* stream_name, const pa_sample_spec* ss,
                         const pa_channel_map* map, const pa_buffer_attr* attr, int* error) {
  if (const auto fn = orvix_pulse::table().pa_simple_new) {
    return fn(server, name, dir, dev, stream_name, ss, map, attr, error);
  }
  // The type is given explicitly because R would otherwise be deduced from nullptr as
  // std::nullptr_t and not as the pointer type returned here.
  return fail_with_error<pa_simple*>(nullptr, error);
}
int pa_simple_read(pa_simple* s, void* data, size_t bytes, int* error) {
  if (const auto fn = orvix_pulse::table().pa_simple_read) return fn(s, data, bytes, error);
  return fail_with_error(-1, error);
}
int pa_simple_write(pa_simple* s, const void* data, size_t bytes, int* error) {
  if (const auto fn = orvix_pulse::table().pa_simple_write) return fn(s, data, bytes, error);
  return fail_with_error(-1, error);
}

}  // extern "C"
