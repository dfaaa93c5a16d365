// Start-up: the body of orvix-desktop's entry point. Runs once on the main thread
// before any window exists, in this order: logging, the fatal-error hook, the command
// line, the service origins, the saved sign-in's read (on a thread of its own: the
// application waits for it before its first window), one info line, then the application,
// which owns the main thread until it quits.
//
// Exit statuses: 0 after a normal quit, 2 for a usage error or bad origins (written to
// standard error before any window opens), 101 after a fatal error.
#pragma once

#include "apps/desktop/src/app/application.h"
#include "apps/desktop/src/app/launch_plan.h"
#include "platform/linux/credentials/credential_store.h"

#include <functional>
#include <span>
#include <string_view>

namespace orvix_desktop::app {

inline constexpr int kUsageExitStatus = 2;
// The program's version: the project's version in CMake, which the package carries too.
extern const std::string_view kVersion;

// What start-up works with after logging is set up; tests pass their fakes here.
struct LaunchDeps {
  // Required: where the saved sign-in is read, off the main thread while the UI starts.
  orvix_linux::credentials::CredentialStore& credentials;
  // Required: the keyring handed to the application for the rest of the run.
  std::shared_ptr<orvix_linux::credentials::CredentialStore> app_credentials;
  // The waits of both keyrings' calls, ended when the application quits; none to leave them.
  std::shared_ptr<orvix_linux::credentials::KeyringWaits> keyring_waits;
  // Required: the UI application seam.
  Application& application;
  // Writes to standard error.
  std::function<void(std::string_view)> write_error;
  // USER and USERNAME (null when unset).
  const char* user = nullptr;
  const char* username = nullptr;
  BuiltInOrigins origins;
};

// Steps after the logging and the fatal-error hook: gives the exit status. A platform
// that cannot start is a fatal error (status 101, the process ends inside).
[[nodiscard]] int run_launch(std::span<const std::string_view> args, LaunchDeps& deps);

// When the command line carries links and the program already runs for this user and data
// folder, sends them to it: true when it took them (this start then ends with status 0).
[[nodiscard]] bool hand_links_to_running_program(std::span<const std::string_view> args);

// The whole start-up with the process's own command line, environment and services.
[[nodiscard]] int run_startup(int argc, char** argv);

// "x86_64", "aarch64", ...: the architecture this build runs on.
[[nodiscard]] std::string_view architecture();

}  // namespace orvix_desktop::app
