/*
 * Runs a Python server as a child process for tests, reads its addresses from its standard output,
 * and makes signed tokens and admin requests for it. The constructor forks, then reads the pipe
 * until the address lines are complete; it reports no error, so callers check running() before
 * they use an address. The destructor and kill_now both end the child and reap it, with pid_
 * telling whether there is one. media_token and admin_token fill in claims for sign(), and
 * admin_post sends an admin token to the port named in the media URL.
 */
#include "platform/livekit/testing/devserver_process.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace livekit::test {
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

std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Three bytes form 24 bits, written as four groups of six: "Man" is 0x4D616E and gives "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) {
      out.push_back(kAlphabet[(n >> shift) & 63]);
    }
  }
  // One byte left over gives two characters ("M" becomes "TQ") and two bytes give three. No '='
  // padding follows, as JWT requires.
  if (bytes.size() - i == 1) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63]};
  } else if (bytes.size() - i == 2) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63]};
  }
  return out;
}

}  // namespace

DevserverProcess::DevserverProcess(const DevserverOptions& options) {
  // Built before the fork: the child only calls what is safe there.
  std::vector<std::string> args = {"/usr/bin/python3", "-m", "devserver", "--media-port",   "0",
                                   "--service-ports",  "0",  "0",         "--control-port", "0"};
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  // These pointers go into the strings of args, so args must not change from here until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log_file = options.log_file.string();
  int pipe_fds[2];
  // On failure pid_ and output_ are still -1, and the destructor has nothing to do.
  if (pipe(pipe_fds) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with the test process, even when a test aborts or is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl. If it died before, the child
    // already belongs to process 1 and would stay behind, so it leaves here.
    if (getppid() == 1) _exit(127);
    dup2(pipe_fds[1], STDOUT_FILENO);
    if (!log_file.empty()) {
      const int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // When the log cannot be opened, standard error stays the one inherited from the test.
      if (log >= 0) dup2(log, STDERR_FILENO);
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // python -m looks for the module from the working directory, so this comes before execv.
    if (chdir(ORVIX_SOURCE_DIR) != 0) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the buffered output copied
    // from the test process.
    _exit(127);
  }
  // While the parent held a write end, the pipe would not report end of file, and a child that
  // died early would cost the full 30 seconds.
  close(pipe_fds[1]);
  output_ = pipe_fds[0];
  if (pid_ < 0) {
    return;
  }
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && !running()) {
    pollfd fd{output_, POLLIN, 0};
    // The short poll lets the loop look at the deadline even while the server prints nothing.
    if (poll(&fd, 1, 200) <= 0) {
      continue;
    }
    char buffer[1024];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    seen.append(buffer, static_cast<std::size_t>(n));
    // The whole output so far is searched after each read, so a line split over two reads is found
    // once its rest arrives.
    media_url_ = line_value(seen, "devserver: media server on ");
    service_ = line_value(seen, "devserver: service on ");
    if (!service_.empty()) {
      // Both origins stand on one line, "service on A (reserve B)". A ends at the space and then
      // serves as part of the prefix for B, whose closing bracket is cut off. running() does not
      // look at reserve_, which stays empty when the line names none.
      reserve_ = line_value(seen, "devserver: service on " + service_ + " (reserve ");
      if (reserve_.ends_with(')')) reserve_.pop_back();
    }
    controls_ = line_value(seen, "devserver: test controls on ");
  }
  // Keep draining its output so that it never blocks on a full pipe.
  fcntl(output_, F_SETFL, O_NONBLOCK);
}

DevserverProcess::~DevserverProcess() {
  // Skipped after a failed fork or after kill_now. Otherwise waitpid blocks until the server has
  // ended on SIGTERM.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (output_ >= 0) {
    close(output_);
  }
}

void DevserverProcess::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  // The reaped pid may be given to another process, so the destructor must not signal it.
  // running() stays true, since it looks only at the addresses.
  pid_ = -1;
}

namespace {

std::string sign(const nlohmann::json& claims) {
  nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  // The signature covers the encoded header and claims with the dot between them, so these exact
  // bytes must go into the token.
  std::string signing = base64url(header.dump()) + "." + base64url(claims.dump());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::string_view secret = "secret";
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(signing.data()), signing.size(), mac, &length);
  // The MAC is raw bytes, so its length comes from HMAC and not from a terminator: 32 bytes for
  // SHA-256, or 43 characters once encoded.
  return signing + "." + base64url({reinterpret_cast<const char*>(mac), length});
}

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string admin_token() {
  const auto now = now_seconds();
  return sign({{"iss", "devkey"},
               {"sub", "orvix-tests"},
               {"nbf", now - 10},
               {"exp", now + 600},
               {"video", {{"roomAdmin", true}}}});
}

int admin_post(const std::string& media_url, const std::string& path,
               const std::string& json_body) {
  // ws://127.0.0.1:<port>: loopback only.
  constexpr std::string_view kScheme = "ws://127.0.0.1:";
  // Also catches the empty address of a server that did not start.
  if (!media_url.starts_with(kScheme)) {
    return -1;
  }
  const int port = std::atoi(media_url.c_str() + kScheme.size());
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    return -1;
  }
  // A server that stops answering fails the call instead of holding the test.
  timeval limit{.tv_sec = 10, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const std::string request =
      "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + admin_token() +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json_body.size()) +
      "\r\nConnection: close\r\n\r\n" + json_body;
  std::size_t written = 0;
  while (written < request.size()) {
    // A socket may take only part of the request, so the loop goes on from what was written.
    ssize_t n = write(fd, request.data() + written, request.size() - written);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[512];
  // Only the status line is needed; reading stops at its end, or once 4096 bytes have come without
  // one.
  while (answer.find("\r\n") == std::string::npos && answer.size() < 4096) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  // "HTTP/1.1 200 OK"
  if (answer.size() < 12 || !answer.starts_with("HTTP/1.")) {
    return -1;
  }
  // The status starts after the nine characters of "HTTP/1.1 ", and atoi stops at the space behind
  // it, giving 200 for "200 OK". The length check above ensures that three characters are there.
  return std::atoi(answer.c_str() + 9);
}

std::string media_token(const std::string& room, const std::string& identity) {
  // Valid for an hour, against ten minutes for an admin token, which admin_post makes anew for
  // each request.
  auto now = now_seconds();
  nlohmann::json claims = {{"iss", "devkey"},
                           {"sub", identity},
                           {"name", identity},
                           {"nbf", now - 10},
                           {"exp", now + 3600},
                           {"video",
                            {{"room", room},
                             {"roomJoin", true},
                             {"canPublish", true},
                             {"canSubscribe", true},
                             {"canPublishData", true},
                             {"canUpdateOwnMetadata", true}}}};
  return sign(claims);
}

}  // namespace livekit::test
