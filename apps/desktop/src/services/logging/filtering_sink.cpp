/*
 * Stands between the loggers and a wrapped sink: a record is judged by target and level, its
 * payload is escaped if it needs it, and the result is passed on. Refused records stop before the
 * escape scan, so they cost no more than the filter check. Pattern, formatter and flush calls go
 * straight to the wrapped sink, because that is where records are formatted and written.
 */
#include "apps/desktop/src/services/logging/filtering_sink.h"

#include "apps/desktop/src/services/logging/log_escape.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>

namespace orvix_desktop::logging {

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return Level::Trace;
    case spdlog::level::debug:
      return Level::Debug;
    case spdlog::level::info:
      return Level::Info;
    case spdlog::level::warn:
      return Level::Warn;
    case spdlog::level::err:
    case spdlog::level::critical:
      return Level::Error;
    // LogFilter::enabled refuses Off for every target, so a record with a level not listed above
    // is dropped.
    default:
      return Level::Off;
  }
}

// Not a full inverse of from_spdlog: critical becomes Error there and comes back from here as err.
spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
    case Level::Off:
      break;
  }
  return spdlog::level::off;
}

FilteringSink::FilteringSink(LogFilter filter, std::shared_ptr<spdlog::sinks::sink> inner)
    : filter_(std::move(filter)), inner_(std::move(inner)) {}

void FilteringSink::log(const spdlog::details::log_msg& msg) {
  const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
  if (!filter_.enabled(target, from_spdlog(msg.level))) return;
  const std::string_view payload(msg.payload.data(), msg.payload.size());
  if (!needs_log_escape(payload)) {
    inner_->log(msg);
    return;
  }
  const std::string escaped = escape_log_text(payload);
  // The copied record holds only a view of its payload, so escaped has to live until the inner log
  // call returns.
  spdlog::details::log_msg safe = msg;
  safe.payload = spdlog::string_view_t(escaped.data(), escaped.size());
  inner_->log(safe);
}

void FilteringSink::flush() { inner_->flush(); }

void FilteringSink::set_pattern(const std::string& pattern) { inner_->set_pattern(pattern); }

void FilteringSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  inner_->set_formatter(std::move(formatter));
}

}  // namespace orvix_desktop::logging
