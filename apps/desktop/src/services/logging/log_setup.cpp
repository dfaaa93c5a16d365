/*
 * Builds one chain of sinks from the process's environment values and makes it the default of
 * every spdlog logger. A record meets the filtering sink first, then the console sink or a waiting
 * file that was given the console sink. install_logging keeps the filter and the file in two
 * globals, and the functions after it work on those, so before installation they do nothing or
 * answer false.
 */
#include "apps/desktop/src/services/logging/log_setup.h"

#include "apps/desktop/src/services/logging/filtering_sink.h"
#include "apps/desktop/src/services/logging/log_file.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/logging/qt_log_bridge.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace orvix_desktop::logging {
namespace {

// The Z is plain text and holds only because make_log_sink builds the formatter with UTC time.
constexpr char kPattern[] = "%Y-%m-%dT%H:%M:%S.%fZ %^%-5l%$ %n: %v";

// The filter of the installed logging, published once by install_logging.
std::atomic<const FilteringSink*> installed_sink{nullptr};
// Its file road, set by install_logging and read on the main thread.
std::shared_ptr<WaitingLogFile> installed_file;

std::shared_ptr<spdlog::sinks::sink> console_sink(bool colours) {
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(
      colours ? spdlog::color_mode::always : spdlog::color_mode::never);
  return sink;
}

}  // namespace

LoggingInputs LoggingInputs::from_process() {
  return {
      .filter_variable = std::getenv(kLogFilterVariable.data()),
      .no_color = std::getenv("NO_COLOR"),
      .xdg_state_home = std::getenv("XDG_STATE_HOME"),
      .home = std::getenv("HOME"),
      .stderr_is_terminal = ::isatty(STDERR_FILENO) == 1,
  };
}

LogSink make_log_sink(const LoggingInputs& inputs) {
  LogFilter filter = LogFilter::from_environment_value(inputs.filter_variable);
  std::shared_ptr<spdlog::sinks::sink> inner = console_sink(colours_enabled(inputs.no_color));
  std::shared_ptr<WaitingLogFile> file;
  if (!inputs.stderr_is_terminal) {
    if (auto folder = log_folder(inputs.xdg_state_home, inputs.home)) {
      // The console sink moves into the file road, which then takes its place as the inner sink,
      // so the formatter below is set on the outermost one.
      file = std::make_shared<WaitingLogFile>(*folder, std::move(inner));
      inner = file;
    }
  }
  inner->set_formatter(
      std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::utc));
  return {std::make_shared<FilteringSink>(std::move(filter), std::move(inner)), std::move(file)};
}

std::expected<LogSink, std::string> install_logging(const LoggingInputs& inputs) {
  try {
    LogSink made = make_log_sink(inputs);
    // The cast holds because make_log_sink always puts a FilteringSink there. The pointer owns
    // nothing: the default logger and the returned LogSink keep the sink alive.
    auto* filtering = static_cast<const FilteringSink*>(made.sink.get());
    auto root = std::make_shared<spdlog::logger>("", made.sink);
    // Loggers cloned from this one copy its level, so records that no target could pass stop
    // before they are formatted.
    root->set_level(to_spdlog(filtering->filter().max_level()));
    // Each record reaches the file at once, so a crash keeps what led to it.
    root->flush_on(spdlog::level::trace);
    // This goes first: it also clears the default logger, and a named logger left registered would
    // be found again by library_logger and keep writing to its old sink.
    spdlog::drop_all();
    spdlog::set_default_logger(root);
    installed_file = made.file;
    // Pairs with the acquire load in log_enabled, so a thread that sees the pointer also sees the
    // finished filter.
    installed_sink.store(filtering, std::memory_order_release);
    install_qt_log_bridge();
    return made;
  } catch (const std::exception&) {
    return std::unexpected(std::string(kInstallFailedMessage));
  }
}

void start_log_file() {
  if (!installed_file || !installed_file->waiting()) return;
  if (auto opened = installed_file->open(); !opened) {
    logger(Target::Program)->warn("no log file, logging to the console: {}", opened.error());
  }
}

void keep_log_off_file() {
  if (installed_file) installed_file->decline();
}

bool log_file_waiting() { return installed_file && installed_file->waiting(); }

bool log_enabled(std::string_view target, Level level) {
  const FilteringSink* sink = installed_sink.load(std::memory_order_acquire);
  return sink != nullptr && sink->filter().enabled(target, level);
}

}  // namespace orvix_desktop::logging
