// Ending a GLib main loop that runs on a thread of its own.
#pragma once

#include <glib.h>

#include <thread>

namespace orvix_linux::keys {

// Asks `loop`, which runs on `context` in `thread`, to quit, and waits for the thread to end.
// The loop and the context stay the caller's to unref.
void quit_loop_and_join(GMainContext* context, GMainLoop* loop, std::thread& thread);

}  // namespace orvix_linux::keys
