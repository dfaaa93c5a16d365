#include "apps/desktop/tests/support/captured_log.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace desktop_test {

CapturedLog::CapturedLog(spdlog::level::level_enum level) {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
  sink->set_pattern("%l %n: %v");
  spdlog::drop_all();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  spdlog::default_logger()->set_level(level);
}

CapturedLog::~CapturedLog() { spdlog::drop_all(); }

}  // namespace desktop_test
