/*
 * Runs a Python SMTP server as a child process and reads back the mail it files on disk. The
 * constructor starts the child and learns its port from a line on its standard output; after that
 * the folder of .eml files is the only channel, read afresh on each mails() call and polled by
 * code_for(). read_mail() strips carriage returns before anything else, because the later parsing
 * steps look for bare newlines. RefusingPort is independent of the sink and only reserves a port.
 */
#include "apps/desktop/tests/support/smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/desktop/tests/e2e/child_process.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

std::string without_carriage_returns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The value of header `name` (case as written by Python's email package), unfolded.
std::string header(const std::string& headers, const std::string& name) {
  std::istringstream lines(headers);
  std::string line, value;
  bool in_it = false;
  while (std::getline(lines, line)) {
    // A continuation line keeps its leading blank, so "Subject: a" followed by " b" gives "a b".
    if (in_it && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      value += line;
      continue;
    }
    in_it = line.starts_with(name + ": ");
    // Assigned, not appended: when a header occurs twice, the last one wins.
    if (in_it) value = line.substr(name.size() + 2);
  }
  return value;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns "=3D" into 3 * 16 + 13 = 61, the character '='. An '=' that starts neither an escape nor a
// soft break is kept as it stands.
std::string quoted_printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;  // a soft line break
    } else if (i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

SinkMail read_mail(const std::string& raw) {
  const std::string text = without_carriage_returns(raw);
  const auto cut = text.find("\n\n");
  // Without a blank line `cut` is npos: substr then takes the whole text as headers, and the body
  // stays empty.
  const std::string headers = text.substr(0, cut);
  std::string body = cut == std::string::npos ? std::string() : text.substr(cut + 2);
  if (header(headers, "Content-Transfer-Encoding") == "quoted-printable") {
    body = quoted_printable(body);
  }
  return {header(headers, "To"), header(headers, "Subject"), body};
}

SmtpSink::SmtpSink(const std::filesystem::path& folder) : folder_(folder) {
  std::filesystem::create_directories(folder_);
  process_ = std::make_unique<ChildProcess>(ChildOptions{
      .argv = {"/usr/bin/python3",
               (std::filesystem::path(ORVIX_SOURCE_DIR) / "apps/desktop/tests/support/smtp_sink.py")
                   .string(),
               folder_.string()},
      .capture_stdout = true,
      .log = folder_.parent_path() / "smtp-sink.log"});
  // port_ is still 0 here, so running() reports false.
  if (!process_->started()) return;
  const std::string prefix = "smtp sink on 127.0.0.1:";
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       port_ == 0 && std::chrono::steady_clock::now() < until;) {
    const auto line = process_->read_line(500ms);
    if (line && line->starts_with(prefix)) port_ = std::atoi(line->c_str() + prefix.size());
  }
}

// Defined here because the header only declares ChildProcess, and unique_ptr needs the complete
// type to delete it.
SmtpSink::~SmtpSink() = default;

std::vector<SinkMail> SmtpSink::mails() const {
  std::vector<std::filesystem::path> files;
  std::error_code ignored;
  // With the error code, a folder that can't be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
    if (entry.path().extension() == ".eml") files.push_back(entry.path());
  }
  // Directory order is unspecified. Oldest first therefore rests on file names that sort in order
  // of arrival.
  std::sort(files.begin(), files.end());
  std::vector<SinkMail> mails;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    mails.push_back(read_mail({std::istreambuf_iterator<char>(in), {}}));
  }
  return mails;
}

std::optional<std::string> SmtpSink::code_for(const std::string& email,
                                              std::chrono::milliseconds limit) const {
  static const std::regex kCode("code is ([0-9]{6})");
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto all = mails();
    // Backwards from the newest mail, so a code sent again replaces the earlier one. The address
    // must equal the whole To header.
    for (auto mail = all.rbegin(); mail != all.rend(); ++mail) {
      std::smatch found;
      if (mail->to == email && std::regex_search(mail->body, found, kCode)) return found[1];
    }
    // Checked after a look at the folder, so a limit of zero still reads it once.
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(100ms);
  }
}

RefusingPort::RefusingPort() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in `address` is zero, which lets the kernel choose a free one; getsockname then tells
  // which. The socket stays open until the destructor, so the port remains taken.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace desktop_test
