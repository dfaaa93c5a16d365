#pragma once

// Writes a download's body into its file and hashes it on a thread of its own, block by block,
// so that the transfer goes on receiving the next block meanwhile.
//
// Owned by one download attempt: `append` and `finish` run on the download's thread, the writing
// and hashing on the writer's ("model-write"). Pieces are gathered into blocks of kBlockBytes;
// at most kQueuedBlocks full blocks wait, so memory stays bounded and a slow disk holds the
// transfer back. The hasher sees the bytes in the order they came and is not touched by the
// download's thread until `finish` has returned. The destructor finishes what was handed over,
// so the file keeps every byte that came, and joins the thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/models/sha256.h"

namespace orvix_core::models {

class BlockWriter {
 public:
  static constexpr std::size_t kBlockBytes = 1 << 20;
  static constexpr std::size_t kQueuedBlocks = 2;

  // `fd` is open for writing and stays open until `finish` has returned.
  BlockWriter(int fd, Sha256& hasher);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Queues `piece`. False once a write has failed: nothing more is written then, and `finish`
  // gives the failure.
  [[nodiscard]] bool append(std::span<const char> piece);
  // Queues the block being filled even though it is not full: for a transfer that has paused,
  // so that what came reaches the file without waiting for more.
  void flush();
  // Writes and hashes everything queued, then stops the writer; 0, or the errno of the first
  // write that failed. Later calls give the same.
  int finish();

 private:
  void hand_over();  // queues the block being filled
  void run();        // the writer's thread

  const int fd_;
  Sha256& hasher_;
  std::vector<char> filling_;  // download thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> full_;    // guarded by mutex_
  std::vector<std::vector<char>> spare_;  // guarded by mutex_: written blocks, reused
  bool closing_ = false;                  // guarded by mutex_
  int error_ = 0;                         // guarded by mutex_
  std::thread thread_;
};

}  // namespace orvix_core::models
