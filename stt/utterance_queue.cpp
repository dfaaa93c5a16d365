/*
 * One mutex guards the entries and the closed flag; put() and close() change them under it and
 * notify after releasing it.
 */
#include "stt/utterance_queue.h"

#include <algorithm>

namespace orvix_stt {

void UtteranceQueue::put(QueuedUtterance entry) {
  {
    std::lock_guard lock(mutex_);
    // Only interims are erased, so a queued final survives a later entry of its id.
    std::erase_if(entries_, [&](const QueuedUtterance& queued) {
      return !queued.done && queued.id == entry.id;
    });
    entries_.push_back(std::move(entry));
  }
  ready_.notify_one();
}

std::optional<QueuedUtterance> UtteranceQueue::next_locked() {
  // Dropped here rather than in close(), so size() still counts them until the next take.
  if (closed_) std::erase_if(entries_, [](const QueuedUtterance& q) { return !q.done; });
  auto pick = std::find_if(entries_.begin(), entries_.end(),
                           [](const QueuedUtterance& q) { return q.done; });
  if (pick == entries_.end()) pick = entries_.begin();
  if (pick == entries_.end()) return std::nullopt;
  QueuedUtterance entry = std::move(*pick);
  entries_.erase(pick);
  return entry;
}

std::optional<QueuedUtterance> UtteranceQueue::take() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (auto entry = next_locked()) return entry;
    if (closed_) return std::nullopt;
    // Releases the mutex while asleep; the loop then looks again, so a spurious wake does no harm.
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
