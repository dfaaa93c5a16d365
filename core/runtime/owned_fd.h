// OwnedFd: a file descriptor closed when its holder goes, or by close(), which says whether the
// close succeeded (after a write, a failed close can mean the data did not reach the disk).
// -1 holds nothing.
#pragma once

#include <unistd.h>

namespace orvix_core::runtime {

class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  // Closes what it holds, if anything, and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now; 0, or -1 with errno set.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace orvix_core::runtime
