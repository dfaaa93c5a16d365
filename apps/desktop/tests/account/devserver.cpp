/*
 * Starts the development server as a child process, learns its addresses from the lines it prints,
 * and talks to it over HTTP. The constructor forks, joins the child's standard output to a pipe
 * and reads it until both address lines have arrived, the child exits or 30 seconds pass. Those
 * two strings are the state that the other methods rest on: running() is true once both are
 * filled, and code_for() builds its URL from the controls address and sends it through request().
 * Callers therefore check running() before they use the addresses. The destructor stops the child
 * and closes the pipe.
 */
#include "apps/desktop/tests/account/devserver.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>

namespace desktop_test {
namespace {

// The value after `prefix` up to the end of its line (or the first space), once the line is
// complete.
std::string line_value(const std::string& seen, std::string_view prefix) {
  const auto at = seen.find(prefix);
  if (at == std::string::npos) return {};
  const auto end = seen.find('\n', at);
  if (end == std::string::npos) return {};
  std::string value = seen.substr(at + prefix.size(), end - at - prefix.size());
  if (const auto space = value.find(' '); space != std::string::npos) value.resize(space);
  return value;
}

// curl may deliver one body in several pieces, so they are appended. A return value other than the
// number of bytes offered would make curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

Devserver::Devserver(const std::filesystem::path& log_file,
                     const std::vector<std::string>& extra_args) {
  // Built before the fork: the child only calls what is safe there.
  std::vector<std::string> args = {"/usr/bin/python3", "-m", "devserver", "--media-port",   "0",
                                   "--service-ports",  "0",  "0",         "--control-port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // Without a pipe nothing is started: pid_ and output_ stay -1, running() is false and the
  // destructor has nothing to do.
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with the test process, even when a test aborts or is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal does not come for a parent that ended before prctl took effect. Such a
    // child already has process 1 as its parent, and ends itself here.
    if (getppid() == 1) _exit(127);
    dup2(fds[1], STDOUT_FILENO);
    // Opened before the chdir below, so a relative log path is resolved against the test's own
    // working directory.
    const int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) dup2(log, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    // Python's -m looks for the module in the working directory, here the source tree.
    if (chdir(ORVIX_SOURCE_DIR) != 0) _exit(127);
    execv(argv[0], argv.data());
    // Reached when the exec fails. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
  }
  // The parent gives up its write end; otherwise a server that dies early would not show as end of
  // file, and the loop below would run its full 30 seconds.
  close(fds[1]);
  output_ = fds[0];
  if (pid_ < 0) return;
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && !running()) {
    pollfd fd{output_, POLLIN, 0};
    if (poll(&fd, 1, 200) <= 0) continue;
    char buffer[1024];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    // The whole text so far is searched again after each read, so a line split between two reads
    // is found once its end is there.
    service_ = line_value(seen, "devserver: service on ");
    controls_ = line_value(seen, "devserver: test controls on ");
  }
  fcntl(output_, F_SETFL, O_NONBLOCK);
}

Devserver::~Devserver() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // The pipe stays open for the server's lifetime, so that later output still has a reader at the
  // other end.
  if (output_ >= 0) close(output_);
}

std::optional<std::pair<long, std::string>> Devserver::request(const std::string& url,
                                                               const std::string& method,
                                                               const std::string& body,
                                                               const std::string& token) const {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "X-Orvix: 1");
  if (!token.empty())
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl does not copy this text, so body has to live until the transfer is done, as it does here.
  // The option implies POST; the custom request set above replaces that word with the method asked
  // for.
  if (method != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 3L);
  const CURLcode done = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // An HTTP error such as 404 still counts as an answer and is returned with its status. None
  // means that the transfer itself failed, for instance on a refused connection or after the 3
  // second limit.
  if (done != CURLE_OK) return std::nullopt;
  return std::pair(status, answer);
}

std::optional<std::string> Devserver::code_for(const std::string& email) const {
  char* escaped = curl_easy_escape(nullptr, email.c_str(), static_cast<int>(email.size()));
  const std::string url = controls_ + "/codes?email=" + escaped;
  curl_free(escaped);
  auto answer = request(url);
  if (!answer || answer->first != 200) return std::nullopt;
  // With exceptions switched off, text that is not JSON gives a discarded value, which the
  // is_object() test then refuses.
  const auto json = nlohmann::json::parse(answer->second, nullptr, false);
  if (!json.is_object() || !json.contains("code") || !json["code"].is_string()) {
    return std::nullopt;
  }
  return json["code"].get<std::string>();
}

}  // namespace desktop_test
