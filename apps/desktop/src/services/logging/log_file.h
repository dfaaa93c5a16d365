// Where the log goes when the program runs without a terminal: "orvix.log" in
// $XDG_STATE_HOME/Orvix/Logs (by default ~/.local/state/Orvix/Logs), with the previous
// run's file kept as "orvix.previous.log". Every failure on this road is answered by
// the caller with the console, never by stopping the program.
//
// A run does not touch those files until it knows it goes on as the data folder's one program
// (a second start must not rotate away the log the running program writes): until then its
// records wait in a `WaitingLogFile`.
//
// The functions are called once by the logging set-up on the main thread; the sink from any
// thread.
#pragma once

#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_desktop::logging {

inline constexpr std::string_view kLogFileName = "orvix.log";
inline constexpr std::string_view kPreviousLogFileName = "orvix.previous.log";

// The log folder from the values of XDG_STATE_HOME and HOME (null when unset). A
// relative or empty XDG_STATE_HOME is ignored, as the XDG rules say. Nothing when no
// absolute folder can be named.
[[nodiscard]] std::optional<std::filesystem::path> log_folder(const char* xdg_state_home,
                                                              const char* home);

// Creates `folder` with its missing parents (mode 0700, and the log folder is made 0700),
// moves an existing "orvix.log" over "orvix.previous.log" (a failed move is ignored; the kept
// file is made 0600) and creates the new, empty "orvix.log" with mode 0600. Gives its path,
// which the caller then opens truncated; an error when the folder or file cannot be made.
[[nodiscard]] std::expected<std::filesystem::path, std::string> rotate_log_files(
    const std::filesystem::path& folder);

// At most this much of the records that wait for the log file is kept; later ones are dropped
// until the file opens.
inline constexpr std::size_t kMaxWaitingLogBytes = std::size_t{1} << 20;

// The sink of the file road. Records wait in memory until `open` rotates the log files (see
// rotate_log_files) and writes them, and every later one, to the new "orvix.log", or until
// `decline` (or an `open` that fails) hands them and every later one to the console.
class WaitingLogFile final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  WaitingLogFile(std::filesystem::path folder, std::shared_ptr<spdlog::sinks::sink> console);

  // The path of the log file once it is open, else an error and the console takes over.
  std::expected<std::filesystem::path, std::string> open();
  void decline();
  [[nodiscard]] bool waiting();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;
  void set_pattern_(const std::string& pattern) override;
  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  void release_to(spdlog::sinks::sink& sink);

  std::filesystem::path folder_;
  std::shared_ptr<spdlog::sinks::sink> console_;
  std::shared_ptr<spdlog::sinks::sink> file_;
  // Where the records go once decided; none while they wait.
  spdlog::sinks::sink* target_ = nullptr;
  std::vector<spdlog::details::log_msg_buffer> waiting_;
  std::size_t waiting_bytes_ = 0;
};

// Colours are on unless NO_COLOR is set to a non-empty UTF-8 value.
[[nodiscard]] bool colours_enabled(const char* no_color);

}  // namespace orvix_desktop::logging
