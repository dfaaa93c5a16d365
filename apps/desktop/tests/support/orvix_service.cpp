#include "apps/desktop/tests/support/orvix_service.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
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
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_file(const std::filesystem::path& file, const std::string& text, mode_t mode) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  chmod(file.c_str(), mode);
}

}  // namespace

OrvixService::OrvixService(const OrvixServiceOptions& options) : folder_(options.folder) {
  std::filesystem::create_directories(folder_);
  const auto secret = folder_ / "media-api-secret";
  write_file(secret, options.api_secret, 0600);
  std::ostringstream config;
  config << "[listen]\nhost = \"127.0.0.1\"\nport = 0\n\n"
         << "[service]\nweb_origin = \"https://orvix.test\"\n"
         << "database = " << toml((folder_ / "orvix.db").string()) << "\n\n"
         << "[media]\nurl = " << toml(options.media_url) << "\n"
         << "api_key = " << toml(options.api_key) << "\n"
         << "api_secret_file = " << toml(secret.string()) << "\n\n"
         << "[mail]\nhost = \"127.0.0.1\"\nport = " << options.smtp_port << "\n"
         << "security = \"none\"\nfrom = \"Orvix <orvix@orvix.test>\"\n";
  const auto config_file = folder_ / "config.toml";
  write_file(config_file, config.str(), 0600);

  // The service runs from the source tree, as the README's set-up runs it from its folder.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("PYTHONPATH=")) env.emplace_back(*e);
  }
  env.push_back(std::string("PYTHONPATH=") + ORVIX_SOURCE_DIR);
  std::filesystem::remove(log());
  process_ = std::make_unique<ChildProcess>(
      ChildOptions{.argv = {"/usr/bin/python3", "-m", "orvix_service", "--config",
                            config_file.string()},
                   .env = env,
                   .log = log()});
  if (!process_->started()) return;
  const std::string prefix = "listening on ";
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       url_.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(prefix);
      if (at == std::string::npos) continue;
      const auto end = line.find(' ', at + prefix.size());
      url_ = line.substr(at + prefix.size(), end - at - prefix.size());
    }
    if (process_->wait(0ms)) break;  // it ended: its log says why
  }
}

OrvixService::~OrvixService() = default;

}  // namespace desktop_test
