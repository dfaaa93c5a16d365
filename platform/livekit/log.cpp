#include "platform/livekit/log.h"

namespace livekit {

spdlog::logger& log() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    if (auto existing = spdlog::get("livekit")) {
      return existing;
    }
    auto sinks = spdlog::default_logger()->sinks();
    auto made = std::make_shared<spdlog::logger>("livekit", sinks.begin(), sinks.end());
    made->set_level(spdlog::default_logger()->level());
    spdlog::register_logger(made);
    return made;
  }();
  return *logger;
}

}  // namespace livekit
