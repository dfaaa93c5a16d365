// Noticing that the display has gone away under the program.
//
// When its connection to the X server breaks (the desktop session ended, the display server
// crashed), Qt's xcb platform ends the process by itself: it logs "The X11 connection broke ..."
// and calls exit(1) on the main thread, from inside the event loop (when its event source finds
// the connection broken) or from Xlib's I/O error handler, which Qt installs for every Xlib
// display of the process. No quit happens, aboutToQuit is not emitted and the stack is never
// unwound; atexit handlers and static destructors run afterwards, while other threads go on, and
// those registered after a hook of ours would already be gone. Qt's message is the last moment
// at which the program is still whole, so the watch hooks Qt's message handler: on that message
// on the main thread it hands the message on, then runs `lost` (once); Qt ends the process
// when `lost` returns, unless `lost` ends it itself. While `lost` runs, Qt hands no further
// message of the main thread to any handler.
//
// Usage (main thread, once the QGuiApplication exists; one watch at a time):
//   DisplayLossWatch watch([&] { ... });
#pragma once

#include <functional>

namespace kit {

class DisplayLossWatch {
 public:
  explicit DisplayLossWatch(std::function<void()> lost);
  // Puts the message handler that was there before back.
  ~DisplayLossWatch();
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
};

}  // namespace kit
