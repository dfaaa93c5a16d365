#include "core/models/download_channel.h"

namespace orvix_core::models {

void DownloadChannel::send(DownloadEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    events_.push_back(std::move(event));
  }
  ready_.notify_one();
  if (notify_) notify_();
}

std::optional<DownloadEvent> DownloadChannel::try_receive() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  DownloadEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

DownloadEvent DownloadChannel::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !events_.empty(); });
  DownloadEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void DownloadChannel::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  events_.clear();
}

}  // namespace orvix_core::models
