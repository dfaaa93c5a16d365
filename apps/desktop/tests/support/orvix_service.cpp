/*
 * Turns a set of options into a secret file, a config file and a child process, then learns from
 * the child's log when it is listening. The constructor settles the port and writes both files
 * before it calls start(); restart() writes neither again, so address and settings survive a kill.
 * The state that ties the methods together is url_: start() clears it and fills it from the log,
 * kill_now() clears it, and running() only asks whether it is filled.
 */
#include "apps/desktop/tests/support/orvix_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "apps/desktop/tests/e2e/child_process.h"

extern char** environ;

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

// A TOML basic string.
std::string toml(const std::string& text) {
  // Only quotes and backslashes are escaped, so the text is expected to be a single line: a\b is
  // written as "a\\b".
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_file(const std::filesystem::path& file, const std::string& text, mode_t mode) {
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before chmod runs. chmod sets the mode exactly, whatever the umask.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  chmod(file.c_str(), mode);
}

// A port on the loopback address `host` that nothing listens on now.
int free_port(const std::string& host) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Only a dotted IPv4 address gets through; a name such as "localhost" gives 0, as does every
  // other failure here.
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  socklen_t length = sizeof address;
  int port = 0;
  // The address still has port 0, which lets the kernel choose a free one; getsockname then reads
  // back which it chose.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// The example config with settings of [table] key replaced (a key given no value is dropped),
// as a team edits its copy. Keys the example comments out stay comments.
std::string edited_example(const std::map<std::pair<std::string, std::string>,
                                          std::optional<std::string>>& settings) {
  std::ifstream in(std::filesystem::path(ORVIX_SOURCE_DIR) / "orvix_service" / "example.toml");
  std::string out, table, line;
  while (std::getline(in, line)) {
    // Remembers the table the following keys belong to, since the same key can occur in several:
    // for "[listen]" the bracket is at 7, so six characters from 1 give "listen".
    if (line.starts_with("[")) table = line.substr(1, line.find(']') - 1);
    const auto equals = line.find(" = ");
    if (!line.starts_with("#") && equals != std::string::npos) {
      // A setting takes effect only where the example has that key uncommented in that table; one
      // that matches no line adds nothing.
      const auto it = settings.find({table, line.substr(0, equals)});
      if (it != settings.end()) {
        if (it->second) out += line.substr(0, equals) + " = " + *it->second + "\n";
        continue;
      }
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

OrvixService::OrvixService(const OrvixServiceOptions& options)
    : folder_(options.folder), config_file_(options.folder / "config.toml") {
  std::filesystem::create_directories(folder_);
  const auto secret = folder_ / "media-api-secret";
  write_file(secret, options.api_secret, 0600);
  // Fixed before the config is built, because the listen port and the default web origin must both
  // carry the same number.
  port_ = options.port != 0 ? options.port : free_port(options.host);
  const bool tls = !options.tls_certificate.empty();
  const std::string origin =
      (tls ? "https://" : "http://") + options.host + ":" + std::to_string(port_);
  std::string addresses = "[";
  for (const auto& address : options.addresses) {
    // The size is 1 while only the opening bracket is there, so the comma is left out before the
    // first address alone. No addresses give "[]".
    addresses += (addresses.size() > 1 ? ", " : "") + toml(address);
  }
  addresses += "]";
  const bool postgresql = !options.database_url.empty();
  std::string config = edited_example({
      {{"listen", "host"}, toml(options.host)},
      {{"listen", "port"}, std::to_string(port_)},
      {{"service", "web_origin"},
       toml(options.web_origin.empty() ? origin : options.web_origin)},
      {{"service", "database"},
       postgresql ? std::nullopt : std::optional(toml((folder_ / "orvix.db").string()))},
      {{"media", "url"}, toml(options.media_url)},
      {{"media", "api_key"}, toml(options.api_key)},
      {{"media", "api_secret_file"}, toml(secret.string())},
      {{"mail", "host"}, toml("127.0.0.1")},
      {{"mail", "port"}, std::to_string(options.smtp_port)},
      {{"mail", "security"}, toml("none")},
      {{"mail", "user"}, std::nullopt},
      {{"mail", "password_file"}, std::nullopt},
      {{"mail", "from"}, toml("Orvix <orvix@orvix.test>")},
      {{"accounts", "sign_up"}, toml(options.sign_up)},
      {{"accounts", "addresses"}, addresses},
  });
  if (tls) {
    const std::string listen = "[listen]\n";
    // TOML keys belong to the header above them, so these two go right under [listen]; at the end
    // of the text they would fall into whichever table comes last. The example must hold that
    // header as a line of its own.
    config.insert(config.find(listen) + listen.size(),
                  "tls_certificate = " + toml(options.tls_certificate.string()) +
                      "\ntls_key = " + toml(options.tls_key.string()) + "\n");
  }
  if (postgresql) {
    // In place of [service] database, as the README's two hosts have it.
    config += "\n[database]\nurl = " + toml(options.database_url) + "\npassword_file = " +
              toml(options.database_password_file.string()) + "\n";
  }
  write_file(config_file_, config, 0600);
  // A folder used before may still hold a log; removing one that does not exist is no error.
  std::filesystem::remove(log());
  start();
}

bool OrvixService::start() {
  url_.clear();
  // The service runs from the source tree, as the README's set-up runs it from its folder.
  std::vector<std::string> env;
  // An inherited PYTHONPATH is left out so that the child gets exactly one, the source tree's.
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("PYTHONPATH=")) env.emplace_back(*e);
  }
  env.push_back(std::string("PYTHONPATH=") + ORVIX_SOURCE_DIR);
  // The log is kept across starts: this start's lines are those after what is there now.
  std::error_code error;
  // On the first start there is no log, the size call fails and reading begins at 0. On a later
  // start the offset skips the previous "listening on" line, which would otherwise pass for this
  // start's.
  const auto earlier = std::filesystem::file_size(log(), error);
  const std::streamoff from = error ? 0 : static_cast<std::streamoff>(earlier);
  process_ = std::make_unique<ChildProcess>(
      ChildOptions{.argv = {"/usr/bin/python3", "-m", "orvix_service", "--config",
                            config_file_.string()},
                   .env = env,
                   .log = log()});
  if (!process_->started()) return false;
  const std::string prefix = "listening on ";
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       url_.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    // The log is opened afresh each round and read from the same offset, so lines added since the
    // last look are seen.
    std::ifstream in(log());
    in.seekg(from);
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(prefix);
      if (at == std::string::npos) continue;
      const auto end = line.find(' ', at + prefix.size());
      url_ = line.substr(at + prefix.size(), end - at - prefix.size());
    }
    if (process_->wait(0ms)) break;  // it ended: its log says why
  }
  return running();
}

// Waits for the killed process to end, so that a restart can bind the same port again. Without a
// started process it just clears the URL.
void OrvixService::kill_now() {
  if (process_ && process_->started()) {
    ::kill(process_->pid(), SIGKILL);
    (void)process_->wait(10s);
  }
  url_.clear();
}

bool OrvixService::restart() {
  kill_now();
  return start();
}

// Defined here because the header only declares ChildProcess, and unique_ptr needs the whole type
// to delete it.
OrvixService::~OrvixService() = default;

}  // namespace desktop_test
