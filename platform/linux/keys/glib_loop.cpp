/*
 * Stops a loop from another thread by queueing the quit on its context, so a quit sent before the
 * loop runs is not lost.
 */
#include "platform/linux/keys/glib_loop.h"

namespace orvix_linux::keys {

void quit_loop_and_join(GMainContext* context, GMainLoop* loop, std::thread& thread) {
  g_main_context_invoke(
      context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop);
  thread.join();
}

}  // namespace orvix_linux::keys
