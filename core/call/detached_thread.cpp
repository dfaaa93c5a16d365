#include "core/call/detached_thread.h"

#include <pthread.h>

#include <memory>
#include <system_error>

namespace orvix_core::call {
namespace {

using Body = std::move_only_function<void()>;

void* run_body(void* raw) {
  std::unique_ptr<Body> body(static_cast<Body*>(raw));
  (*body)();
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
    rc = pthread_create(&thread, &attributes, run_body, owned.get());
    if (rc == 0) (void)owned.release();  // the thread owns it now
  }
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(system_text(rc));
  return {};
}

}  // namespace orvix_core::call
