// The texts of URLs the system asks the program to open (deep links), from the
// platform's open-URL callback to the deep-link task of set-up.
//
// Unbounded, many producers, one consumer. Any thread may push; the consumer pops on
// the main thread. Once the consumer has closed it, pushes are dropped.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace orvix_desktop::shell {

class UrlQueue {
 public:
  // Queues one URL; false when the consumer is gone and the URL was dropped.
  bool push(std::string url);
  // The oldest queued URL, if any.
  [[nodiscard]] std::optional<std::string> try_pop();
  // Called (on the pushing thread) after each queued URL, so that the consumer can
  // schedule a pop on its own thread. Set once by the consumer.
  void set_on_push(std::function<void()> on_push);
  // The consumer is gone: drop what is queued and every later push.
  void close();

 private:
  std::mutex mutex_;
  std::deque<std::string> urls_;   // guarded by mutex_
  std::function<void()> on_push_;  // guarded by mutex_
  bool closed_ = false;            // guarded by mutex_
};

}  // namespace orvix_desktop::shell
