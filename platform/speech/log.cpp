#include "platform/speech/log.h"

namespace speech {

spdlog::logger& log() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    if (auto existing = spdlog::get("orvix_stt")) return existing;
    auto sinks = spdlog::default_logger()->sinks();
    auto made = std::make_shared<spdlog::logger>("orvix_stt", sinks.begin(), sinks.end());
    made->set_level(spdlog::default_logger()->level());
    spdlog::register_logger(made);
    return made;
  }();
  return *logger;
}

}  // namespace speech
