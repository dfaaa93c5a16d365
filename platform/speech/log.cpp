#include "platform/speech/log.h"

namespace speech {

spdlog::logger& log() {
  static std::shared_ptr<spdlog::logger> logger = []() -> std::shared_ptr<spdlog::logger> {
    if (auto existing = spdlog::get("orvix_stt")) return existing;
    auto made = spdlog::default_logger()->clone("orvix_stt");
    try {
      spdlog::register_logger(made);
    } catch (const spdlog::spdlog_ex&) {
      // The application registered the same target a moment ago.
      if (auto existing = spdlog::get("orvix_stt")) return existing;
    }
    return made;
  }();
  return *logger;
}

}  // namespace speech
