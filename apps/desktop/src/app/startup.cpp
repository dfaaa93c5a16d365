#include "apps/desktop/src/app/startup.h"

#include "apps/desktop/src/services/logging/fatal_error.h"
#include "apps/desktop/src/services/logging/log_setup.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/logging/redact.h"
#include "apps/desktop/src/state/shell/single_instance.h"
#include "core/http/service_origins.h"
#include "platform/linux/credentials/secret_service_credential_store.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace orvix_desktop::app {

const std::string_view kVersion = ORVIX_VERSION;

namespace {

int usage(LaunchDeps& deps) {
  deps.write_error(std::string(kUsageLine) + "\n");
  return kUsageExitStatus;
}

void write_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string_view architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

int run_launch(std::span<const std::string_view> args, LaunchDeps& deps) {
  auto line = parse_command_line(args);
  if (!line) return usage(deps);
  auto plan = plan_launch(*line, default_user_name(deps.user, deps.username), deps.origins);
  if (!plan) {
    deps.write_error(plan.error().message + "\n");
    return usage(deps);
  }
  shell::Session session = std::move(plan->session);
  if (plan->failover) {
    session.failover =
        std::make_shared<orvix_core::http::ServiceOrigins>(std::move(*plan->failover));
  }
  // Without a keyring the run goes on signed out.
  SavedSignIn saved = start_reading_saved_sign_in(deps.credentials, session.server);

  logging::logger(logging::Target::Program)
      ->info("orvix {} ({}), server {}", kVersion, architecture(),
             logging::redact_address(session.server));

  Launch launch{.session = std::move(session),
                .urls = std::make_shared<shell::UrlQueue>(),
                .credentials = deps.app_credentials,
                .keyring_waits = deps.keyring_waits,
                .links = std::move(line->links),
                .saved_token = saved};
  if (auto ran = deps.application.run(std::move(launch)); !ran) {
    // The process ends inside: the keyring's thread must be done with the keyring first.
    saved.wait();
    logging::fatal_error(ran.error());
  }
  return 0;
}

bool hand_links_to_running_program(std::span<const std::string_view> args) {
  auto line = parse_command_line(args);
  if (!line || line->links.empty()) return false;
  auto socket = shell::instance_socket_path();
  return socket && orvix_desktop::shell::hand_links_to_running_program(*socket, line->links);
}

int run_startup(int argc, char** argv) {
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  // A start that only opens links while the program runs hands them over and ends, before it
  // touches the log files the running program writes.
  if (hand_links_to_running_program(args)) return 0;

  if (auto installed = logging::install_logging(logging::LoggingInputs::from_process());
      !installed) {
    logging::fatal_error(installed.error());
  }
  logging::install_fatal_error_hook();

  // The saved sign-in is read on a thread of its own while the UI starts. This thread becomes
  // the UI thread, and the application's keyring refuses it.
  // Both keyrings' waits end when the program quits.
  auto keyring_waits = std::make_shared<orvix_linux::credentials::KeyringWaits>();
  orvix_linux::credentials::SecretServiceCredentialStore start_credentials({.waits = keyring_waits});
  auto app_credentials = std::make_shared<orvix_linux::credentials::SecretServiceCredentialStore>(
      orvix_linux::credentials::SecretServiceCredentialStore::Deps{
          .ui_thread = std::this_thread::get_id(), .waits = keyring_waits});
  auto application = make_desktop_application();
  LaunchDeps deps{
      .credentials = start_credentials,
      .app_credentials = app_credentials,
      .keyring_waits = keyring_waits,
      .application = *application,
      .write_error = write_to_stderr,
      .user = std::getenv("USER"),
      .username = std::getenv("USERNAME"),
      .origins = {},
  };
  return run_launch(args, deps);
}

}  // namespace orvix_desktop::app
