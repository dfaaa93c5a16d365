#pragma once

// Writes snapshots of the store to "local.json" on a thread of its own ("orvix-store"), so that
// the thread that owns the store never waits for its serialising or for the disk.
//
// Usage (the owner's thread; the desktop's main thread):
//   StoreWriter writer(path, [](StoreWriter::Outcome outcome) { post it to the owner });
//   writer.save(std::make_shared<const Store>(store));  // returns at once
//   writer.flush();  // at quit: everything handed over is written, or has failed
//
// Snapshots are immutable and owned by the writer once handed over. They are written one at a
// time, in the order they came, each whole through `save_store_to` (temporary file, fsync,
// rename, fsync of the folder). Saves coalesce: a snapshot handed over while an older one still
// waits replaces it, so the newest is always written and a burst costs one write after the
// one in progress. `done` runs on the writer's thread after every write, with its outcome; it
// must be quick and must not call back into the writer. The destructor writes what waits, then
// joins the thread; `done` never runs after it has returned.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/store/store.h"
#include "core/store/store_file.h"

namespace orvix_core::store {

class StoreWriter {
 public:
  struct Outcome {
    // The number `save` gave the snapshot that was written. The ones it replaced get none.
    std::uint64_t number = 0;
    std::expected<void, FileError> result;
  };
  using Done = std::function<void(Outcome)>;

  StoreWriter(std::filesystem::path path, Done done);
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Hands `snapshot` over for writing and gives its number (1, 2, ...). Any thread.
  std::uint64_t save(std::shared_ptr<const Store> snapshot);

  // Blocks until every snapshot handed over before the call is written or has failed, and
  // `done` has run for it. For the end of the program (and tests): the main thread waits on
  // the disk here.
  void flush();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  void run();  // the writer's thread

  const std::filesystem::path path_;
  const Done done_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<const Store> waiting_;  // guarded by mutex_: the newest snapshot not written
  std::uint64_t waiting_number_ = 0;      // guarded by mutex_
  std::uint64_t handed_ = 0;              // guarded by mutex_: the last number given
  std::uint64_t settled_ = 0;             // guarded by mutex_: all up to it written or replaced
  bool closing_ = false;                  // guarded by mutex_
  std::thread thread_;
};

}  // namespace orvix_core::store
