// The queue between a session's two threads: "stt-listen" puts utterances on it,
// "stt-transcribe" takes them off. A newer interim or the final of an utterance replaces a
// queued interim of the same id; finals are taken before interims; once closed, queued
// interims are dropped and the taker learns that no more will come after the last final.
//
// Shared by the two threads through a shared_ptr; every member is thread-safe. The mutex is
// held only to add, remove or scan entries.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvix_stt {

struct QueuedUtterance {
  std::shared_ptr<const std::string> speaker;
  std::vector<float> samples;        // 16 kHz
  std::chrono::nanoseconds start{};  // since the session's base instant, never negative
  std::uint64_t id = 0;
  bool done = false;
};

class UtteranceQueue {
 public:
  void put(QueuedUtterance entry);
  // Blocks until an entry is there or the queue is closed and empty (then none).
  [[nodiscard]] std::optional<QueuedUtterance> take();
  void close();

  [[nodiscard]] std::size_t size();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  // The entry take() gives next, or none. Needs mutex_.
  std::optional<QueuedUtterance> next_locked();

  std::deque<QueuedUtterance> entries_;  // guarded by mutex_
  bool closed_ = false;                  // guarded by mutex_
};

}  // namespace orvix_stt
