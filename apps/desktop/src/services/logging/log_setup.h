// The process's logging, set up once by start-up before anything else runs: the filter
// (ORVIX_LOG or the default), one sink (the console when standard error is a terminal,
// else the rotated "orvix.log", opened once the run holds its data folder), and a bridge that
// routes Qt's own messages into the same filter and sink.
//
// Records are written one per line: UTC time stamp, level, target, message. Loggers are
// spdlog loggers named by their target (see logger.h).
//
// install_logging runs on the main thread before any other thread exists.
#pragma once

#include "apps/desktop/src/services/logging/log_filter.h"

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

class WaitingLogFile;

struct LogSink {
  // The filtering sink that every logger writes through.
  std::shared_ptr<spdlog::sinks::sink> sink;
  // The file road, when the records are to go to "orvix.log": they wait until it opens.
  std::shared_ptr<WaitingLogFile> file;
};

// Builds the filter and the sink. Never fails: without a log folder the console sink; a
// failure when the file opens later gives the console too. Touches no file.
[[nodiscard]] LogSink make_log_sink(const LoggingInputs& inputs);

// Installs the sink as the default of every logger, and the Qt message bridge. The
// error (whose text is kInstallFailedMessage) is fatal for start-up.
[[nodiscard]] std::expected<LogSink, std::string> install_logging(const LoggingInputs& inputs);

// The run goes on as its data folder's one program: the installed logging's file road, when it
// has one, rotates the log files and opens "orvix.log", which gets the records that waited.
void start_log_file();
// The run goes on without its data folder (another Orvix holds it): the waiting records and
// every later one go to the console, and the log files stay as the other program has them.
void keep_log_off_file();
// Whether the installed logging still waits for one of the two above.
[[nodiscard]] bool log_file_waiting();

// Whether the installed logging passes `level` for `target`; false before set-up.
[[nodiscard]] bool log_enabled(std::string_view target, Level level);

}  // namespace orvix_desktop::logging
