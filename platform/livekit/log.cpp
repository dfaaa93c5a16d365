#include "platform/livekit/log.h"

namespace livekit {

std::shared_ptr<spdlog::logger> log() {
  if (auto existing = spdlog::get("livekit")) return existing;
  if (auto root = spdlog::default_logger()) {
    auto made = root->clone("livekit");
    try {
      spdlog::register_logger(made);
    } catch (const spdlog::spdlog_ex&) {
      // Another thread registered it a moment ago: log through that one.
      if (auto existing = spdlog::get("livekit")) return existing;
    }
    return made;
  }
  // Never destroyed, so that it outlives every thread that may still log at exit.
  static const auto* const nowhere =
      new std::shared_ptr<spdlog::logger>(std::make_shared<spdlog::logger>("livekit.nowhere"));
  return *nowhere;
}

}  // namespace livekit
