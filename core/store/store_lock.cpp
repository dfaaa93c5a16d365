#include "core/store/store_lock.h"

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
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<StoreLock, FileError> StoreLock::acquire(const std::filesystem::path& store_file) {
  const std::filesystem::path folder = store_file.parent_path();
  std::error_code ignored;
  if (!folder.empty() && !std::filesystem::exists(folder, ignored)) {
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
  }
  std::filesystem::path lock_path = store_file;
  lock_path += ".lock";
  const int fd = ::open(lock_path.c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    return std::unexpected(
        FileError{fmt::format("cannot open {}: {}", lock_path.string(),
                              std::error_code(errno, std::generic_category()).message())});
  }
  StoreLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      return std::unexpected(
          FileError{fmt::format("another Orvix is already using {}", folder.string())});
    }
    return std::unexpected(
        FileError{fmt::format("cannot lock {}: {}", lock_path.string(),
                              std::error_code(error, std::generic_category()).message())});
  }
  return lock;
}

}  // namespace orvix_core::store
