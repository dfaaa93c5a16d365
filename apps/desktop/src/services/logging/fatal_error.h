// Fatal errors: the report of an error the program cannot go on from, and the hook
// chain that writes it.
//
// The default hook writes the report to standard error. Start-up installs, on top of
// it, a hook that first logs the report at error level with the target
// "orvix_desktop" (when that level is enabled) and then calls the hook it replaced. An
// uncaught exception on any thread is reported the same way. After the hooks, the
// process ends with status 101.
//
// The hook slot is process-wide; installing happens on the main thread at start-up,
// reporting may happen on any thread.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace orvix_desktop::logging {

inline constexpr int kFatalExitStatus = 101;

struct FatalReport {
  std::string location;  // "file:line"
  std::string message;

  // "fatal error at {location}: {message}"
  [[nodiscard]] std::string text() const;
};

using FatalHook = std::function<void(const FatalReport&)>;

// Replaces the hook; gives the one that was installed (the default one at first).
FatalHook set_fatal_hook(FatalHook hook);

// Runs the installed hook with `report`.
void run_fatal_hook(const FatalReport& report);

// Installs the logging hook over the current one, and the handler for uncaught
// exceptions.
void install_fatal_error_hook();

// Reports `message` through the hook and ends the process with status 101.
[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location where = std::source_location::current());

}  // namespace orvix_desktop::logging
