/*
 * Passes snapshots to one writing thread through a single waiting slot. `save` fills the slot,
 * `run` empties it and writes with the mutex released, and `flush` waits for `settled_` to catch
 * up. Both sides wait on `changed_`, so it is signalled with `notify_all`.
 */
#include "core/store/store_writer.h"

#include <utility>

#include <pthread.h>

namespace orvix_core::store {

StoreWriter::StoreWriter(std::filesystem::path path, Done done)
    : path_(std::move(path)), done_(std::move(done)) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "orvix-store");
    run();
  });
}

StoreWriter::~StoreWriter() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::uint64_t StoreWriter::save(std::shared_ptr<const Store> snapshot) {
  std::shared_ptr<const Store> replaced;  // released outside the lock
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    number = ++handed_;
    replaced = std::exchange(waiting_, std::move(snapshot));
    waiting_number_ = number;
  }
  changed_.notify_all();
  return number;
}

void StoreWriter::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = handed_;
  changed_.wait(lock, [&] { return settled_ >= target; });
}

void StoreWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return waiting_ != nullptr || closing_; });
    // The slot is checked before `closing_` counts, so a last snapshot is still written.
    if (waiting_ == nullptr) return;  // closing with nothing left to write
    std::shared_ptr<const Store> snapshot = std::move(waiting_);
    const std::uint64_t number = waiting_number_;
    lock.unlock();
    Outcome outcome{number, save_store_to(*snapshot, path_)};
    snapshot.reset();
    done_(std::move(outcome));
    lock.lock();
    // Raised after `done_`, as `flush` promises. If 2 and 3 arrive while 1 is written, this goes
    // from 1 to 3, which also frees a `flush` waiting for 2.
    settled_ = number;
    changed_.notify_all();
  }
}

}  // namespace orvix_core::store
