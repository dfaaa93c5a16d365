/*
 * Runs work on a detached POSIX thread and lets an owner poll for its end through a shared
 * counter. `start` raises the counter and `run_body` lowers it once the work is destroyed. A zero
 * seen by `wait` therefore means that the captures are gone too.
 */
#include "core/call/detached_thread.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace orvix_core::call {
namespace {

using Body = std::move_only_function<void()>;

// What a started thread owns: its work and the count it leaves when done.
struct Started {
  Body body;
  std::shared_ptr<std::atomic<int>> running;
};

void* run_body(void* raw) {
  std::shared_ptr<std::atomic<int>> running;
  {
    std::unique_ptr<Started> started(static_cast<Started*>(raw));
    started->body();
    // Takes the counter out before `Started` is destroyed at the closing brace, so the decrement
    // below comes after the body's release.
    running = std::move(started->running);
  }
  running->fetch_sub(1);
  return nullptr;
}

std::string system_text(int code) { return std::system_category().message(code); }

}  // namespace

std::expected<void, std::string> DetachedThreads::start(std::size_t stack_bytes, Body body) {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) return std::unexpected(system_text(rc));
  int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (rc == 0) rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto owned = std::make_unique<Started>(Started{std::move(body), running_});
  if (rc == 0) {
    pthread_t thread;
    // Counted before the thread exists: counted afterwards, a fast body could take 0 to -1, or
    // `wait` could miss a running thread.
    running_->fetch_add(1);
    rc = pthread_create(&thread, &attributes, run_body, owned.get());
    if (rc == 0) {
      (void)owned.release();  // the thread owns it now
    } else {
      running_->fetch_sub(1);
    }
  }
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(system_text(rc));
  return {};
}

bool DetachedThreads::wait(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The count is read before the deadline, so a limit of 0 still gives true when nothing runs.
  while (running_->load() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace orvix_core::call
