#include "core/call/detached_thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

namespace orvix_core::call {
namespace {

using Body = std::move_only_function<void()>;

// Threads started here whose body has not yet returned (and been released).
std::atomic<int> running_threads{0};

void* run_body(void* raw) {
  {
    std::unique_ptr<Body> body(static_cast<Body*>(raw));
    (*body)();
  }
  running_threads.fetch_sub(1);
  return nullptr;
}

std::string system_text(int code) { return std::system_category().message(code); }

}  // namespace

std::expected<void, std::string> start_detached_thread(std::size_t stack_bytes, Body body) {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) return std::unexpected(system_text(rc));
  int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (rc == 0) rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto owned = std::make_unique<Body>(std::move(body));
  if (rc == 0) {
    pthread_t thread;
    running_threads.fetch_add(1);
    rc = pthread_create(&thread, &attributes, run_body, owned.get());
    if (rc == 0) {
      (void)owned.release();  // the thread owns it now
    } else {
      running_threads.fetch_sub(1);
    }
  }
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(system_text(rc));
  return {};
}

bool wait_for_detached_threads(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running_threads.load() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace orvix_core::call
