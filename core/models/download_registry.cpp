/*
 * Keeps one flag per running file, shared by the map and the claim. Claiming adds it, removal sets
 * it, and destroying the claim erases the entry and wakes the waiters.
 */
#include "core/models/download_registry.h"

namespace orvix_core::models {

DownloadRegistry::Claim::~Claim() { registry_.release(file_); }

bool DownloadRegistry::Claim::finish_unless_removed(const std::function<void()>& step) {
  std::lock_guard lock(registry_.mutex_);
  if (removed_->load()) return false;
  // Runs with the mutex held, so no removal can slip in between the test and the step. The step
  // must not call the registry, as the mutex is not recursive.
  step();
  return true;
}

std::unique_ptr<DownloadRegistry::Claim> DownloadRegistry::claim(
    const std::string& file, const std::function<bool()>& cancelled) {
  std::unique_lock lock(mutex_);
  while (running_.contains(file)) {
    if (cancelled()) return nullptr;
    released_.wait_for(lock, kWaitStep);
  }
  auto removed = std::make_shared<std::atomic<bool>>(false);
  running_.emplace(file, removed);
  return std::unique_ptr<Claim>(new Claim(*this, file, std::move(removed)));
}

void DownloadRegistry::remove_files(const std::string& file, const std::function<void()>& remove) {
  std::lock_guard lock(mutex_);
  // Without a running download there is nothing to mark, but the files are still removed.
  if (auto it = running_.find(file); it != running_.end()) it->second->store(true);
  remove();
}

void DownloadRegistry::release(const std::string& file) {
  {
    std::lock_guard lock(mutex_);
    running_.erase(file);
  }
  released_.notify_all();
}

}  // namespace orvix_core::models
