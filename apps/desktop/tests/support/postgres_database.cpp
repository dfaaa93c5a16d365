/*
 * Runs the Python test server as a child process and takes the database URL from its standard
 * output. The constructor does all the work and returns either way; an empty url_ is the only sign
 * of failure, so callers check running() before they use url().
 */
#include "apps/desktop/tests/support/postgres_database.h"

#include <chrono>
#include <string_view>
#include <vector>

#include "apps/desktop/tests/e2e/child_process.h"

extern char** environ;

namespace desktop_test {

using namespace std::chrono_literals;

PostgresDatabase::PostgresDatabase(const std::filesystem::path& folder) : folder_(folder) {
  std::filesystem::create_directories(folder_);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("PYTHONPATH=")) env.emplace_back(*e);
  }
  // Added after any inherited value was left out, so the module is found in the source tree.
  env.push_back(std::string("PYTHONPATH=") + ORVIX_SOURCE_DIR);
  process_ = std::make_unique<ChildProcess>(ChildOptions{
      .argv = {"/usr/bin/python3", "-m", "orvix_service.tests.postgres_server", "--folder",
               (folder_ / "cluster").string(), "--password-file", password_file().string()},
      .env = env,
      .capture_stdout = true,
      .log = log()});
  if (!process_->started()) return;
  const std::string prefix = "postgres on ";
  for (const auto until = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < until;) {
    // Each read waits up to a second, which paces the loop without a sleep. Other output lines are
    // passed over, and "postgres on " is cut off to leave the URL.
    const auto line = process_->read_line(1s);
    if (line && line->starts_with(prefix)) {
      url_ = line->substr(prefix.size());
      return;
    }
    if (process_->wait(0ms)) return;  // it ended: its log says why
  }
}

// The server stops with its process (SIGTERM), and its folder goes.
PostgresDatabase::~PostgresDatabase() = default;

}  // namespace desktop_test
