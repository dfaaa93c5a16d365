#pragma once

// The files whose download is running, shared by every download thread that may meet the same
// files (the App's: its Models entity holds it, and each download thread it starts).
//
// One download per file at a time: a second download of the same file waits (in steps of at
// most 100 ms, so that a cancel is noticed) until the first ends. Removing a model's files goes
// through the registry too: it marks a running download of those files as removed, under the
// same lock under which a download gives its file the final name, so a removal can never be
// followed by the model turning up complete.
//
// Thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvix_core::models {

class DownloadRegistry {
 public:
  static constexpr std::chrono::milliseconds kWaitStep{100};

  // Held by a running download; releasing it unmarks the file and wakes every waiter.
  class Claim {
   public:
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();
    // True once the file's model was removed while this download ran.
    [[nodiscard]] bool removed() const { return removed_->load(); }
    // Runs `step` (giving the file its final name) unless the model was removed meanwhile;
    // false when it was.
    [[nodiscard]] bool finish_unless_removed(const std::function<void()>& step);

   private:
    friend class DownloadRegistry;
    Claim(DownloadRegistry& registry, std::string file, std::shared_ptr<std::atomic<bool>> removed)
        : registry_(registry), file_(std::move(file)), removed_(std::move(removed)) {}
    DownloadRegistry& registry_;
    std::string file_;
    std::shared_ptr<std::atomic<bool>> removed_;
  };

  // Waits until no other download of `file` runs, then claims it. Gives nothing when
  // `cancelled` turned true while waiting.
  [[nodiscard]] std::unique_ptr<Claim> claim(const std::string& file,
                                             const std::function<bool()>& cancelled);

  // Runs `remove` (deleting the files) under the registry's lock, after marking a running
  // download of `file` as removed.
  void remove_files(const std::string& file, const std::function<void()>& remove);

 private:
  void release(const std::string& file);

  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;  // guarded by mutex_
};

}  // namespace orvix_core::models
