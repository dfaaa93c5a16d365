// Debug-build checks that code runs where its comment says: on the asio strand or the one
// thread that owns it.
//
//   class Session {
//     void on_answer() { ORVIX_DCHECK_RUN_ON(strand_); ... }   // "runs on the strand"
//     boost::asio::strand<boost::asio::any_io_executor> strand_;
//   };
//   class Device {
//     void read() { ORVIX_DCHECK_RUN_ON(owner_); ... }         // "owned by the capture thread"
//     [[no_unique_address]] orvix_sequence::ThreadChecker owner_;
//   };
//
// The owner is anything with `running_in_this_thread()`: an asio strand (true inside a handler or
// coroutine the strand runs) or a `ThreadChecker`, which belongs to the first thread that checks
// it, so an object made on one thread and then handed to its own keeps working. A failed check
// names the owner, the file and the line on stderr and aborts. With NDEBUG (Release) the macro
// compiles to nothing, does not evaluate its argument, and `ThreadChecker` is an empty type.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvix_sequence {

#ifdef NDEBUG

class ThreadChecker {
 public:
  bool running_in_this_thread() const { return true; }
  void detach() {}
};

#else

class ThreadChecker {
 public:
  ThreadChecker() = default;
  // A copy or a move belongs to nobody yet: its object may go to another thread.
  ThreadChecker(const ThreadChecker&) {}
  ThreadChecker& operator=(const ThreadChecker&) {
    detach();
    return *this;
  }

  // True on the owning thread; the first call makes its thread the owner.
  bool running_in_this_thread() const {
    const std::thread::id here = std::this_thread::get_id();
    std::thread::id owner{};
    return owner_.compare_exchange_strong(owner, here) || owner == here;
  }
  // Gives up the owner: the next thread that checks owns it (an object handed to another thread).
  void detach() { owner_.store(std::thread::id{}); }

 private:
  mutable std::atomic<std::thread::id> owner_{};
};

namespace detail {

[[noreturn]] inline void ran_off_owner(const char* owner, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: ran off the strand or thread that owns it (%s)\n", file, line, owner);
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail

#endif

}  // namespace orvix_sequence

#ifdef NDEBUG
#define ORVIX_DCHECK_RUN_ON(owner) static_cast<void>(0)
#else
#define ORVIX_DCHECK_RUN_ON(owner)                                              \
  ((owner).running_in_this_thread()                                             \
       ? static_cast<void>(0)                                                   \
       : ::orvix_sequence::detail::ran_off_owner(#owner, __FILE__, __LINE__))
#endif
