/*
 * Remembers one thread id for the main-thread checks, and holds the abort path and the type-name
 * helper for fatal messages.
 */
#include "platform/kit/async/main_thread.h"

#include <cxxabi.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace kit {
namespace {

std::atomic<std::thread::id> g_main_thread{};

}  // namespace

void mark_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

bool on_main_thread() {
  const auto id = g_main_thread.load();
  // A default id belongs to no running thread, so it stands for "none recorded yet".
  return id == std::thread::id{} || id == std::this_thread::get_id();
}

void fatal(std::string_view message) {
  spdlog::critical("[kit] {}", message);
  // abort() runs no destructors, so log lines still buffered would be lost.
  spdlog::default_logger()->flush();
  std::fprintf(stderr, "kit: fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

std::string demangled_name(const char* mangled) {
  int status = 0;
  // The demangler allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace kit
