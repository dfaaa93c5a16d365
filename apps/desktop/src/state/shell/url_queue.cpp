/*
 * A mutex-guarded first-in, first-out queue that tells its consumer about each push through a
 * callback run outside the lock.
 */
#include "apps/desktop/src/state/shell/url_queue.h"

namespace orvix_desktop::shell {

bool UrlQueue::push(std::string url) {
  std::function<void()> notify;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    urls_.push_back(std::move(url));
    // Copied under the lock but called after it is released: a callback that pops straight away
    // would otherwise lock the same mutex twice.
    notify = on_push_;
  }
  if (notify) notify();
  return true;
}

std::optional<std::string> UrlQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (urls_.empty()) return std::nullopt;
  std::string url = std::move(urls_.front());
  urls_.pop_front();
  return url;
}

void UrlQueue::set_on_push(std::function<void()> on_push) {
  std::lock_guard lock(mutex_);
  on_push_ = std::move(on_push);
}

void UrlQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  urls_.clear();
  on_push_ = nullptr;
}

}  // namespace orvix_desktop::shell
