#include "stt/utterance_queue.h"

#include <algorithm>

namespace orvix_stt {

void UtteranceQueue::put(QueuedUtterance entry) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const QueuedUtterance& queued) {
      return !queued.done && queued.id == entry.id;
    });
    entries_.push_back(std::move(entry));
  }
  ready_.notify_one();
}

std::optional<QueuedUtterance> UtteranceQueue::take() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) std::erase_if(entries_, [](const QueuedUtterance& q) { return !q.done; });
    auto final_entry = std::find_if(entries_.begin(), entries_.end(),
                                    [](const QueuedUtterance& q) { return q.done; });
    if (final_entry != entries_.end()) {
      QueuedUtterance entry = std::move(*final_entry);
      entries_.erase(final_entry);
      return entry;
    }
    if (!entries_.empty()) {
      QueuedUtterance entry = std::move(entries_.front());
      entries_.pop_front();
      return entry;
    }
    if (closed_) return std::nullopt;
    ready_.wait(lock);
  }
}

void UtteranceQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::size_t UtteranceQueue::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace orvix_stt
