/*
 * Wraps a blocking queue: the notifier runs only after a successful push, and a blocking receive
 * that yields nothing is turned into a cancellation.
 */
#include "core/models/download_channel.h"

#include <utility>

namespace orvix_core::models {

void DownloadChannel::send(DownloadEvent event) {
  if (events_.try_push(std::move(event)) && notify_) notify_();
}

std::optional<DownloadEvent> DownloadChannel::try_receive() { return events_.try_receive(); }

DownloadEvent DownloadChannel::receive() {
  return events_.receive().value_or(DownloadEvent{DownloadCancelled{}});
}

void DownloadChannel::close() { events_.close(/*drop_queued=*/true); }

}  // namespace orvix_core::models
