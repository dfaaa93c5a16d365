#include "platform/livekit/testing/devserver_process.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstring>

namespace livekit::test {
namespace {

constexpr std::string_view kPrefix = "devserver: media server on ";

std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) {
      out.push_back(kAlphabet[(n >> shift) & 63]);
    }
  }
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

DevserverProcess::DevserverProcess() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(ORVIX_SOURCE_DIR) != 0) {
      _exit(127);
    }
    const char* argv[] = {
        "/usr/bin/python3", "-m", "devserver", "--media-port", "0", "--service-ports", "0", "0",
        "--control-port",   "0",  nullptr};
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(pipe_fds[1]);
  output_ = pipe_fds[0];
  if (pid_ < 0) {
    return;
  }
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{output_, POLLIN, 0};
    if (poll(&fd, 1, 200) <= 0) {
      continue;
    }
    char buffer[1024];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    seen.append(buffer, static_cast<std::size_t>(n));
    auto at = seen.find(kPrefix);
    if (at != std::string::npos) {
      auto end = seen.find('\n', at);
      if (end != std::string::npos) {
        media_url_ = seen.substr(at + kPrefix.size(), end - at - kPrefix.size());
        break;
      }
    }
  }
  // Keep draining its output so that it never blocks on a full pipe.
  fcntl(output_, F_SETFL, O_NONBLOCK);
}

DevserverProcess::~DevserverProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (output_ >= 0) {
    close(output_);
  }
}

std::string media_token(const std::string& room, const std::string& identity) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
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
  std::string signing = base64url(header.dump()) + "." + base64url(claims.dump());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::string_view secret = "secret";
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(signing.data()), signing.size(), mac, &length);
  return signing + "." + base64url({reinterpret_cast<const char*>(mac), length});
}

}  // namespace livekit::test
