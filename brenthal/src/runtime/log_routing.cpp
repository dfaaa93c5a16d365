#include "brenthal/src/runtime/log_routing.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace brenthal {

bool may_carry_session_secret(std::string_view message) {
  static constexpr std::array<std::string_view, 9> kMarkers = {
      "ice-pwd",  "ice-ufrag", "a=fingerprint", "a=crypto", "password",
      "username", "ufrag",     "pwd",           "v=0"};
  for (auto marker : kMarkers)
    if (message.find(marker) != std::string_view::npos) return true;
  return false;
}

spdlog::level::level_enum log_level_for(std::string_view message, int severity) {
  spdlog::level::level_enum level;
  switch (severity) {
    case 0:
      level = spdlog::level::trace;
      break;
    case 1:
      level = spdlog::level::info;
      break;
    case 2:
      level = spdlog::level::warn;
      break;
    case 3:
      level = spdlog::level::err;
      break;
    default:
      level = spdlog::level::off;
      break;
  }
  if (level > spdlog::level::debug && level != spdlog::level::off &&
      may_carry_session_secret(message))
    level = spdlog::level::debug;
  return level;
}

namespace {

// The "webrtc" logger as the log's set-up stands now: made from the default logger when
// missing; none when there is no default logger either (everything was dropped).
std::shared_ptr<spdlog::logger> webrtc_logger() {
  if (auto logger = spdlog::get("webrtc")) return logger;
  auto root = spdlog::default_logger();
  if (!root) return nullptr;
  auto logger = root->clone("webrtc");
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the target a moment ago: log through that one.
    if (auto existing = spdlog::get("webrtc")) logger = std::move(existing);
  }
  return logger;
}

// libwebrtc's threads outlive main(): they may log while the process exits, after spdlog's
// registry and loggers are destroyed. The gate closes at exit, before those destructors run (it
// is set up once the registry exists, and exit undoes in reverse order); a line being written
// holds exit back until it is out, and lines after it are dropped. Never freed.
struct ExitGate {
  std::mutex mutex;
  bool closed = false;
};

ExitGate& exit_gate() {
  static ExitGate* const gate = [] {
    auto* made = new ExitGate();
    std::atexit([] {
      ExitGate& g = exit_gate();
      std::lock_guard lock(g.mutex);
      g.closed = true;
    });
    return made;
  }();
  return *gate;
}

}  // namespace

int webrtc_log_floor(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return 0;
    case spdlog::level::debug:
    case spdlog::level::info:
      return 1;
    case spdlog::level::warn:
      return 2;
    case spdlog::level::err:
    case spdlog::level::critical:
      return 3;
    default:
      return 4;
  }
}

std::unique_ptr<LogSink> route_webrtc_log() {
  auto routed = webrtc_logger();
  exit_gate();
  // Without a log yet its level is unknown: every line is asked for, as before any set-up.
  const int floor = routed ? webrtc_log_floor(routed->level()) : 0;
  // The logger is looked up for each line: the sink lives as long as libwebrtc may log, and the
  // log it writes to may be set up again meanwhile (its sinks replaced, every logger dropped).
  return new_log_sink([](std::string message, int severity) {
    auto level = log_level_for(message, severity);
    if (level == spdlog::level::off) return;
    ExitGate& gate = exit_gate();
    std::lock_guard open(gate.mutex);
    if (gate.closed) return;
    auto logger = webrtc_logger();
    if (!logger || !logger->should_log(level)) return;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    logger->log(level, "{}", message);
  }, floor);
}

}  // namespace brenthal
