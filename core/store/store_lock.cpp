/*
 * Holds an exclusive `flock` on a file beside the store for the life of one `StoreLock`. `acquire`
 * makes a missing folder, opens the lock file and wraps the descriptor before it tries the lock,
 * so a failed try closes it on return. A move leaves -1 behind, which the destructor skips.
 */
#include "core/store/store_lock.h"

#include <cctype>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace orvix_core::store {

StoreLock::StoreLock(StoreLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    // Gives up the lock held so far. Without the self-move check, `fd_` would end as the number of
    // a closed descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<StoreLock, LockError> StoreLock::acquire(const std::filesystem::path& store_file) {
  const std::filesystem::path folder = store_file.parent_path();
  auto cannot = [&](std::string what, const std::filesystem::path& path, int error) {
    std::string reason = std::error_code(error, std::generic_category()).message();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    std::string message = fmt::format("cannot {} {}: {}", what, path.string(), reason);
    return std::unexpected(LockError{.in_use = false,
                                     .folder = folder,
                                     .reason = std::move(reason),
                                     .message = std::move(message)});
  };
  std::error_code made;
  // An error while looking counts as missing; `create_directories` then sets `made` anew, so its
  // own result decides.
  if (!folder.empty() && !std::filesystem::exists(folder, made)) {
    std::filesystem::create_directories(folder, made);
    if (made) return cannot("create", folder, made.value());
    ::chmod(folder.c_str(), 0700);
  }
  std::filesystem::path lock_path = store_file;
  lock_path += ".lock";
  // O_CLOEXEC matters for the lock too: a started program that inherited the descriptor would keep
  // it held after this one closed its own.
  const int fd = ::open(lock_path.c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return cannot("open", lock_path, errno);
  StoreLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      return std::unexpected(
          LockError{.in_use = true,
                    .folder = folder,
                    .reason = {},
                    .message = fmt::format("another Orvix is already using {}", folder.string())});
    }
    return cannot("lock", lock_path, error);
  }
  return lock;
}

}  // namespace orvix_core::store
