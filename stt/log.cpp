#include "stt/log.h"

#include <mutex>

namespace orvix_stt {

spdlog::logger& stt_log() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    if (auto existing = spdlog::get("orvix_stt")) return existing;
    auto made =
        std::make_shared<spdlog::logger>("orvix_stt", spdlog::default_logger()->sinks().begin(),
                                         spdlog::default_logger()->sinks().end());
    made->set_level(spdlog::default_logger()->level());
    spdlog::register_logger(made);
    return made;
  }();
  return *logger;
}

}  // namespace orvix_stt
