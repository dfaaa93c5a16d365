#include "apps/desktop/tests/support/captured_log.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <vector>

namespace desktop_test {

namespace {

// A new text for each capture, kept for the rest of the process (see the header) and reachable
// from here, so that the leak check at exit does not count it.
std::ostringstream& kept_stream() {
  static auto* const kept = new std::vector<std::unique_ptr<std::ostringstream>>;
  return *kept->emplace_back(std::make_unique<std::ostringstream>());
}

}  // namespace

CapturedLog::CapturedLog(spdlog::level::level_enum level) : stream_(kept_stream()) {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
  sink->set_pattern("%l %n: %v");
  spdlog::drop_all();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  spdlog::default_logger()->set_level(level);
}

CapturedLog::~CapturedLog() { spdlog::drop_all(); }

}  // namespace desktop_test
