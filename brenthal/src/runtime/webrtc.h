// The root of the WebRTC bridge: libwebrtc's threads, its TLS layer's start-up and the log sink.
// (The bridge's track objects are kept by the track registry, track_registry.h.)
//
// Ownership: an RtcRuntime is always held through std::shared_ptr (made by `create`); the peer
// connection factory keeps one, and every bridge object made from it keeps a reference (a
// track through its registry), so the threads outlive every libwebrtc object that uses them.
//
// The network thread is the worker thread too. Each audio packet a call sends went from the
// worker (the pacer) to the network thread (the socket) and back (the sent-packet notice), and
// each one received from the network thread to the worker: two threads woken per packet where
// one does the work. On one thread a packet wakes it once; the worker's timers run in the
// network thread's wake-ups (lazy_wake.h).
//
// Destruction stops the signaling thread, then the network thread. All methods may be called from
// any thread.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rtc {
class Thread;
}
namespace brenthal {

class RtcRuntime {
 public:
  [[nodiscard]] static std::shared_ptr<RtcRuntime> create();
  ~RtcRuntime();
  RtcRuntime(const RtcRuntime&) = delete;
  RtcRuntime& operator=(const RtcRuntime&) = delete;

  rtc::Thread* network_thread() const { return network_thread_.get(); }
  rtc::Thread* worker_thread() const { return network_thread_.get(); }
  rtc::Thread* signaling_thread() const { return signaling_thread_.get(); }

 private:
  RtcRuntime();

  std::unique_ptr<rtc::Thread> network_thread_;
  std::unique_ptr<rtc::Thread> signaling_thread_;
};

// libwebrtc's log severities: 0 verbose, 1 info, 2 warning, 3 error, 4 none.
using LogFunction = std::function<void(std::string message, int severity)>;

// A registered receiver of every libwebrtc log line. Destroying it unregisters it.
class LogSink {
 public:
  virtual ~LogSink() = default;
};

// Routes libwebrtc's log lines of `min_severity` and above to `fnc` (called on any thread, under
// libwebrtc's logging lock: it must be quick and must not throw) and stops libwebrtc's own output
// to standard error.
[[nodiscard]] std::unique_ptr<LogSink> new_log_sink(LogFunction fnc, int min_severity = 0);

// A random version-4 UUID in its 36-character text form, from libwebrtc's random source.
[[nodiscard]] std::string create_random_uuid();

}  // namespace brenthal
