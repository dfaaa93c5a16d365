// libpipewire-0.3, opened with dlopen when a screen is first captured through the ScreenCast
// portal and never at start-up (most sessions never capture, and X11 ones never need it).
//
//   const PipeWireLibrary* pw = pipewire_library();
//   if (!pw) return fail("...");       // not installed: no portal capture
//   pw->pw_thread_loop_new("orvix-pipewire", nullptr);
//
// The functions are called through the table, never by name: libwebrtc's own PipeWire stubs
// define the same names in this program, and a call by name would reach them instead.
#pragma once

#include <pipewire/pipewire.h>

#include "loaders/dlopen/function_table.h"

namespace brenthal {

#define ORVIX_PIPEWIRE_FUNCTIONS(X)                                                   \
  X(pw_init)                                                                        \
  X(pw_thread_loop_new) X(pw_thread_loop_destroy) X(pw_thread_loop_start)           \
  X(pw_thread_loop_stop) X(pw_thread_loop_lock) X(pw_thread_loop_unlock)            \
  X(pw_thread_loop_get_loop) X(pw_thread_loop_wait) X(pw_thread_loop_signal)          \
  X(pw_context_new) X(pw_context_destroy) X(pw_context_connect_fd)                  \
  X(pw_core_disconnect)                                                             \
  X(pw_properties_new)                                                              \
  X(pw_stream_new) X(pw_stream_add_listener) X(pw_stream_connect)                   \
  X(pw_stream_disconnect) X(pw_stream_destroy) X(pw_stream_update_params)           \
  X(pw_stream_dequeue_buffer) X(pw_stream_queue_buffer)

struct PipeWireLibrary {
  ORVIX_PIPEWIRE_FUNCTIONS(ORVIX_DLOPEN_FIELD)
  static std::vector<std::string> libraries() { return {"libpipewire-0.3.so.0"}; }
  void find(orvix_dlopen::FunctionFinder& finder) { ORVIX_PIPEWIRE_FUNCTIONS(ORVIX_DLOPEN_FIND) }
  static constexpr orvix_dlopen::Sentences kSentences{
      "PipeWire could not be loaded ({}): install libpipewire-0.3-0",
      "PipeWire is too old (missing {})"};
};

// The process's table, opened and initialised (pw_init) by the first call from any thread; null
// when the library cannot be used (load_error() says why).
[[nodiscard]] const PipeWireLibrary* pipewire_library();
[[nodiscard]] const std::optional<std::string>& pipewire_load_error();

}  // namespace brenthal
