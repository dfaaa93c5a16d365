// Bridge-internal: a PulseAudio main loop and its connection to the server, for a thread that
// runs one connection at a time while other threads may wake it.
//
//   WakeableLoop wakeable;                    // the owner's field
//   { PulseConnection run(wakeable, "Orvix");   // the running thread: loop and context made
//     ... pa_mainloop_iterate(run.loop(), 1, nullptr) ...
//   }                                         // context disconnected, loop freed
//   wakeable.wake();                          // any thread: wakes the loop of the run, if any
//
// The connection is made and ended on the running thread; wake() may come from any thread and
// never reaches a loop that was freed.
#pragma once

#include <mutex>

struct pa_context;
struct pa_mainloop;

namespace brenthal {

class WakeableLoop {
 public:
  // Wakes the loop of the connection in progress; nothing when there is none.
  void wake();

 private:
  friend class PulseConnection;
  std::mutex mutex_;
  pa_mainloop* loop_ = nullptr;  // guarded by mutex_: the loop of the connection in progress
};

class PulseConnection {
 public:
  // Makes a loop, and a context named `name` on it; either may be null when PulseAudio has
  // none to give (a null loop comes with a null context).
  PulseConnection(WakeableLoop& wakeable, const char* name);
  // Disconnects the context and frees the loop, after the stream on it is gone.
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  [[nodiscard]] pa_mainloop* loop() const { return loop_; }
  [[nodiscard]] pa_context* context() const { return context_; }

 private:
  WakeableLoop& wakeable_;
  pa_mainloop* const loop_;
  pa_context* const context_;
};

}  // namespace brenthal
