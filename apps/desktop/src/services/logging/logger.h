// Loggers by target. Every component logs through the spdlog logger of its target, named after
// its folder ("orvix_desktop::call", "orvix_desktop::widget", ...; the program's own start-up,
// shell and services as "orvix_desktop", the store's saves as "orvix_desktop::store" like the
// store file itself), made on first use from the default logger, so it writes through the
// process's filter and sink. The names are the log filter's (ORVIX_LOG) and the log lines'.
//
// Usage:
//   orvix_desktop::logging::logger(orvix_desktop::logging::Target::Call)->info("joined {}", room);
//
// Any thread. Never log a token, a key or a URL that carries one.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace orvix_desktop::logging {

// The last one is Widget; logger.cpp has one row for each, in this order.
enum class Target {
  Program,
  Account,
  Call,
  CallWindow,
  Fullscreen,
  Home,
  Models,
  Rooms,
  ScreenWindow,
  Settings,
  SignIn,
  Store,
  Summaries,
  SystemOpener,
  Transcript,
  Ui,
  Video,
  Widget,
};

// The target's logger name, e.g. "orvix_desktop::call".
[[nodiscard]] std::string_view target_name(Target target);

[[nodiscard]] std::shared_ptr<spdlog::logger> logger(Target target);

// The logger of a name a library gives (Qt's message categories, which the Qt bridge forwards);
// the program's own code logs by target.
[[nodiscard]] std::shared_ptr<spdlog::logger> library_logger(std::string_view name);

}  // namespace orvix_desktop::logging
