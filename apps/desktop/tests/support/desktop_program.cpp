/*
 * Runs the desktop program as a child process and prepares the keyring entry it reads at start.
 * The constructor lays the test's own variables over the inherited environment and spawns the
 * binary; the destructor ends the child and reaps it. The keyring functions compute the entry's
 * name under the child's data folder, so they must be given the same folder as the program's
 * options.
 */
#include "apps/desktop/tests/support/desktop_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "platform/linux/credentials/secret_service_credential_store.h"

extern char** environ;

namespace desktop_test {
namespace {

// The '=' stays in the key, so "DISPLAY=:5" gives "DISPLAY=", which does not match an entry such
// as "DISPLAY_X=1".
std::string key_of(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// The keyring target of `server`'s session as a program with data folder `data` names it.
std::string session_target(const std::string& server, const std::filesystem::path& data) {
  // The value is copied before setenv, which may invalidate the pointer from getenv. Unset and
  // empty stay distinct, so the test's own environment comes back as it was.
  const char* before = std::getenv("ORVIX_DATA_DIR");
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  setenv("ORVIX_DATA_DIR", data.c_str(), 1);
  std::string target = orvix_desktop::credentials::session_credential_target(server);
  if (kept) {
    setenv("ORVIX_DATA_DIR", kept->c_str(), 1);
  } else {
    unsetenv("ORVIX_DATA_DIR");
  }
  return target;
}

}  // namespace

DesktopProgram::DesktopProgram(const DesktopProgramOptions& options) {
  const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
  if (!bin) return;
  std::vector<std::string> args = {bin};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> given = {"QT_QPA_PLATFORM=xcb",
                                    "ORVIX_DATA_DIR=" + options.data.string(),
                                    "DISPLAY=" + options.display};
  given.insert(given.end(), options.env.begin(), options.env.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // An inherited entry whose key is given anew is dropped, so the child does not see two values
    // for it.
    for (const std::string& g : given) replaced = replaced || entry.starts_with(key_of(g));
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), given.begin(), given.end());
  // These arrays point into the strings of args and env, so neither vector may change until the
  // spawn has returned.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

DesktopProgram::~DesktopProgram() {
  using namespace std::chrono_literals;
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // 50 polls of 100 ms make the 5 s; waitpid returns 0 while the child still runs.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(100ms);
  }
  kill(pid_, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait ends, and it leaves no zombie.
  waitpid(pid_, nullptr, 0);
}

bool keep_session_in_keyring(const std::string& server, const std::filesystem::path& data,
                             const std::string& token) {
  orvix_linux::credentials::SecretServiceCredentialStore keyring;
  return keyring.write(session_target(server, data), token).has_value();
}

void forget_session_in_keyring(const std::string& server, const std::filesystem::path& data) {
  orvix_linux::credentials::SecretServiceCredentialStore keyring;
  (void)keyring.remove(session_target(server, data));
}

}  // namespace desktop_test
