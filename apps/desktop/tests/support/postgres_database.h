// A PostgreSQL server of the test's own, for team services on several hosts: Debian's
// PostgreSQL in a folder of the test's, on a free loopback port, made and run by the service's
// own test server (python3 -m orvix_service.tests.postgres_server). It ends with the test, even
// when the test aborts.
//
//   desktop_test::PostgresDatabase database(folder / "postgres");
//   ... OrvixServiceOptions{..., .database_url = database.url(),
//                           .database_password_file = database.password_file()} ...
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace desktop_test {

class ChildProcess;

class PostgresDatabase {
 public:
  // Makes the cluster in `folder` (which must not exist) and starts it, waiting (up to 60 s)
  // for a fresh database on it.
  explicit PostgresDatabase(const std::filesystem::path& folder);
  ~PostgresDatabase();
  PostgresDatabase(const PostgresDatabase&) = delete;

  [[nodiscard]] bool running() const { return !url_.empty(); }
  // postgresql://user@127.0.0.1:<port>/<database>, without the password.
  [[nodiscard]] const std::string& url() const { return url_; }
  // A file only the test's user can read, holding the role's password.
  [[nodiscard]] std::filesystem::path password_file() const { return folder_ / "password"; }
  // The server's log, and why it did not start.
  [[nodiscard]] std::filesystem::path log() const { return folder_ / "postgres.log"; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string url_;
};

}  // namespace desktop_test
