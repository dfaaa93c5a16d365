#include "platform/speech/log.h"

#include <memory>

namespace speech {
namespace {

// The registered target, or one made now from the default logger's sinks (none when there is no
// default logger). Looked up at each use: a logger kept from the first use would hold on to
// sinks the application has replaced since.
std::shared_ptr<spdlog::logger> target() {
  if (auto existing = spdlog::get("orvix_stt")) return existing;
  auto base = spdlog::default_logger();
  auto made = base ? base->clone("orvix_stt") : std::make_shared<spdlog::logger>("orvix_stt");
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    // The application registered the same target a moment ago.
    if (auto existing = spdlog::get("orvix_stt")) return existing;
  }
  return made;
}

}  // namespace

spdlog::logger& log() {
  // Held until this thread's next use, so the reference outlives the statement that logs.
  thread_local std::shared_ptr<spdlog::logger> current;
  current = target();
  return *current;
}

}  // namespace speech
