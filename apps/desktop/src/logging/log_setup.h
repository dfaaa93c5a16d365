// The process's logging, set up once by start-up before anything else runs: the filter
// (ORVIX_LOG or the default), one sink (the console when standard error is a terminal,
// else the rotated "orvix.log"), and a bridge that routes Qt's own messages into the
// same filter and sink.
//
// Records are written one per line: UTC time stamp, level, target, message. Loggers are
// spdlog loggers named by their target (see logger.h).
//
// install_logging runs on the main thread before any other thread exists.
#pragma once

#include "apps/desktop/src/logging/log_filter.h"

#include <spdlog/sinks/sink.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvix_desktop::logging {

inline constexpr std::string_view kInstallFailedMessage = "failed to set global default subscriber";

// What the set-up reads from the process; tests fill it themselves.
struct LoggingInputs {
  const char* filter_variable = nullptr;  // ORVIX_LOG
  const char* no_color = nullptr;         // NO_COLOR
  const char* xdg_state_home = nullptr;   // XDG_STATE_HOME
  const char* home = nullptr;             // HOME
  bool stderr_is_terminal = false;

  [[nodiscard]] static LoggingInputs from_process();
};

struct LogSink {
  // The filtering sink that every logger writes through.
  std::shared_ptr<spdlog::sinks::sink> sink;
  // The log file, when the records go to one; the console otherwise.
  std::optional<std::filesystem::path> file;
};

// Builds the filter and the sink. Never fails: every failure on the file road gives
// the console sink. Rotates the log files when it chooses the file.
[[nodiscard]] LogSink make_log_sink(const LoggingInputs& inputs);

// Installs the sink as the default of every logger, and the Qt message bridge. The
// error (whose text is kInstallFailedMessage) is fatal for start-up.
[[nodiscard]] std::expected<LogSink, std::string> install_logging(const LoggingInputs& inputs);

// Whether the installed logging passes `level` for `target`; false before set-up.
[[nodiscard]] bool log_enabled(std::string_view target, Level level);

}  // namespace orvix_desktop::logging
