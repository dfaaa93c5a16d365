/*
 * Carries a fatal error from where it is noticed to the end of the process. fatal_error and the
 * terminate handler each build a report, pass it to the installed hook and then call end_process,
 * which does not return. Hooks form a chain, since the logging hook holds the one it replaced and
 * calls it last. The hook slot is shared between threads; its mutex covers the copy or the swap,
 * not the run of the hook.
 */
#include "apps/desktop/src/services/logging/fatal_error.h"

#include "apps/desktop/src/services/logging/log_setup.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "core/store/data_folder.h"
#include "core/store/store_lock.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>

namespace orvix_desktop::logging {
namespace {

void default_hook(const FatalReport& report) {
  const std::string text = report.text() + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::mutex hook_mutex;
FatalHook installed_hook = default_hook;  // guarded by hook_mutex

// Returns a copy so that the hook runs with the mutex free; a hook that calls set_fatal_hook would
// otherwise block on its own thread's lock.
FatalHook current_hook() {
  std::lock_guard lock(hook_mutex);
  return installed_hook;
}

[[noreturn]] void end_process() {
  spdlog::shutdown();  // flushes every logger
  // _Exit runs no atexit handlers and no static destructors, so log output has to be written
  // before this line.
  std::_Exit(kFatalExitStatus);
}

[[noreturn]] void on_terminate() {
  std::string message = "terminated";
  if (std::exception_ptr current = std::current_exception()) {
    // Rethrowing gives access to the type behind the exception_ptr, and the catch blocks keep the
    // exception from leaving the handler.
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = std::string("uncaught exception: ") + e.what();
    } catch (...) {
      message = "uncaught exception of an unknown type";
    }
  }
  run_fatal_hook({"unknown", message});
  end_process();
}

}  // namespace

std::string FatalReport::text() const { return "fatal error at " + location + ": " + message; }

FatalHook set_fatal_hook(FatalHook hook) {
  std::lock_guard lock(hook_mutex);
  FatalHook previous = std::move(installed_hook);
  installed_hook = std::move(hook);
  return previous;
}

void run_fatal_hook(const FatalReport& report) {
  if (FatalHook hook = current_hook()) hook(report);
}

// A second call would put another logging hook over the first, and each report would then be
// logged twice.
void install_fatal_error_hook() {
  FatalHook previous = current_hook();
  set_fatal_hook([previous = std::move(previous)](const FatalReport& report) {
    if (logging::log_file_waiting()) {
      // An end before the data folder was taken: the report reaches the log file only when no
      // other Orvix runs (it would rotate that program's log away).
      const auto store = orvix_core::store::store_path();
      // Without a store path a default LockError stands in for the result, so both cases meet in
      // the one test below.
      auto lock = store ? orvix_core::store::StoreLock::acquire(*store)
                        : std::expected<orvix_core::store::StoreLock, orvix_core::store::LockError>(
                              std::unexpected(orvix_core::store::LockError{}));
      // A lock that fails for a reason other than in_use still lets the log file start.
      if (lock || !lock.error().in_use) {
        logging::start_log_file();
      } else {
        logging::keep_log_off_file();
      }
    }
    if (logging::log_enabled("orvix_desktop", logging::Level::Error)) {
      auto log = logging::logger(logging::Target::Program);
      log->error("{}", report.text());
      log->flush();
    }
    if (previous) previous(report);
  });
  std::set_terminate(on_terminate);
}

void fatal_error(std::string_view message, std::source_location where) {
  const std::string file = std::filesystem::path(where.file_name()).filename().string();
  run_fatal_hook({file + ":" + std::to_string(where.line()), std::string(message)});
  end_process();
}

}  // namespace orvix_desktop::logging
