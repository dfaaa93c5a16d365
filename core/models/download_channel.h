#pragma once

// What a download thread tells its starter, and the channel it tells it through.
//
// A download sends any number of `Progress` events, then exactly one of `Done`, `Failed` or
// `Cancelled`. The channel is unbounded with one sender (the download thread) and one receiver
// (the UI side): sending never blocks, and events sent after the receiver let go are dropped.
// The receiver either polls `try_receive` when notified (the notifier runs on the download
// thread and must only post work elsewhere) or blocks in `receive`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/runtime/blocking_queue.h"

namespace orvix_core::models {

struct DownloadProgress {
  std::uint64_t bytes_on_disk = 0;  // the partial file's length, from byte 0
  bool operator==(const DownloadProgress&) const = default;
};
struct DownloadDone {
  std::filesystem::path path;  // the complete file under its final name
  bool operator==(const DownloadDone&) const = default;
};
struct DownloadFailed {
  std::string text;  // for the user
  bool operator==(const DownloadFailed&) const = default;
};
struct DownloadCancelled {
  bool operator==(const DownloadCancelled&) const = default;
};

using DownloadEvent =
    std::variant<DownloadProgress, DownloadDone, DownloadFailed, DownloadCancelled>;

class DownloadChannel {
 public:
  // `notify` (optional) runs on the sending thread after each event is queued.
  explicit DownloadChannel(std::function<void()> notify = {}) : notify_(std::move(notify)) {}

  void send(DownloadEvent event);
  [[nodiscard]] std::optional<DownloadEvent> try_receive();
  // Waits for the next event; `Cancelled` once the receiver has let go.
  [[nodiscard]] DownloadEvent receive();
  // The receiver lets go: what is queued and later events are dropped.
  void close();

 private:
  const std::function<void()> notify_;
  runtime::BlockingQueue<DownloadEvent> events_;
};

}  // namespace orvix_core::models
