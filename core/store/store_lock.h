#pragma once

// The lock that makes one running program the only writer of a data folder.
//
// Held for as long as the `StoreLock` lives, on "local.json.lock" beside the store (an
// advisory `flock`, released by the system when the process ends, even by a crash). A second
// program that finds the folder locked must not save: it would write over the first one's
// changes with its own older copy.

#include <expected>
#include <filesystem>
#include <string>

#include "core/store/store_file.h"

namespace orvix_core::store {

// Why the folder could not be locked.
struct LockError {
  // Another program holds the lock: the folder is fine, it is in use.
  bool in_use = false;
  // The folder that was to be locked.
  std::filesystem::path folder;
  // Otherwise, why this program cannot write there, in the system's words starting lower-case
  // ("read-only file system", "permission denied").
  std::string reason;
  // The whole story, for the log.
  std::string message;
};

class StoreLock {
 public:
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&& other) noexcept;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock();

  // Locks the folder of `store_file`, creating the folder (0700) and the lock file (0600) when
  // missing. Fails without waiting when another program holds the lock.
  [[nodiscard]] static std::expected<StoreLock, LockError> acquire(
      const std::filesystem::path& store_file);

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace orvix_core::store
