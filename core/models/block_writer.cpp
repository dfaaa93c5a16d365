/*
 * Passes bytes from the download's thread to a writer thread in full blocks. The producer fills a
 * block without locking and hands it over under the mutex; the thread takes it out, writes and
 * hashes it unlocked, then gives the buffer back for reuse. One condition variable wakes both
 * sides, and after a failed write the producer no longer queues anything.
 */
#include "core/models/block_writer.h"

#include <cerrno>

#include <pthread.h>
#include <unistd.h>

namespace orvix_core::models {

BlockWriter::BlockWriter(int fd, Sha256& hasher) : fd_(fd), hasher_(hasher) {
  filling_.reserve(kBlockBytes);
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "model-write");
    run();
  });
}

BlockWriter::~BlockWriter() { finish(); }

bool BlockWriter::append(std::span<const char> piece) {
  while (!piece.empty()) {
    const std::size_t room = kBlockBytes - filling_.size();
    const std::size_t take = std::min(room, piece.size());
    filling_.insert(filling_.end(), piece.begin(), piece.begin() + static_cast<long>(take));
    piece = piece.subspan(take);
    if (filling_.size() == kBlockBytes) hand_over();
  }
  std::lock_guard lock(mutex_);
  return error_ == 0;
}

void BlockWriter::flush() {
  if (!filling_.empty()) hand_over();
}

void BlockWriter::hand_over() {
  std::unique_lock lock(mutex_);
  // A recorded error also ends the wait, so a failed disk cannot leave the producer stuck here.
  // With one block filling, two queued and one being written, at most four buffers exist.
  changed_.wait(lock, [&] { return full_.size() < kQueuedBlocks || error_ != 0; });
  if (error_ == 0) full_.push_back(std::move(filling_));
  if (spare_.empty()) {
    filling_ = std::vector<char>();
  } else {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  filling_.clear();
  filling_.reserve(kBlockBytes);
  changed_.notify_all();
}

int BlockWriter::finish() {
  if (thread_.joinable()) {
    flush();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  std::lock_guard lock(mutex_);
  return error_;
}

void BlockWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return !full_.empty() || closing_; });
    // Closing ends the thread only once the queue is empty, so blocks handed over before it are
    // still written.
    if (full_.empty()) return;
    std::vector<char> block = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    int failed = 0;
    std::span<const char> rest(block);
    while (!rest.empty()) {
      const ssize_t written = ::write(fd_, rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        failed = errno;
        break;
      }
      rest = rest.subspan(static_cast<std::size_t>(written));
    }
    // Hashed only after the whole block was written, outside the lock, so the producer can queue
    // meanwhile.
    if (failed == 0) hasher_.update(block);
    lock.lock();
    if (failed != 0 && error_ == 0) {
      error_ = failed;
      full_.clear();
    }
    spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

}  // namespace orvix_core::models
