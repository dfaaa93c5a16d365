// An spdlog sink that lets through only the records a LogFilter passes, judged by the
// record's logger name (its target), and hands them to the sink it wraps with the message
// escaped (log_escape.h): whatever outside text a record carries, it stays one line.
//
// Shared by every logger of the process; any thread. The wrapped sink serialises its
// own writes, so each record is written whole.
#pragma once

#include "apps/desktop/src/services/logging/log_filter.h"

#include <spdlog/sinks/sink.h>

#include <memory>

namespace orvix_desktop::logging {

// spdlog's level for a record, in our terms (critical counts as error).
[[nodiscard]] Level from_spdlog(spdlog::level::level_enum level);
// The spdlog threshold that passes exactly the levels up to `level`.
[[nodiscard]] spdlog::level::level_enum to_spdlog(Level level);

class FilteringSink final : public spdlog::sinks::sink {
 public:
  FilteringSink(LogFilter filter, std::shared_ptr<spdlog::sinks::sink> inner);

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  const LogFilter& filter() const { return filter_; }

 private:
  const LogFilter filter_;
  const std::shared_ptr<spdlog::sinks::sink> inner_;
};

}  // namespace orvix_desktop::logging
