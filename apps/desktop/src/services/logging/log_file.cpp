/*
 * Prepares private log files and holds back records until it is settled where they go. log_folder
 * names the folder, rotate_log_files readies it, and WaitingLogFile stores records in memory until
 * open or decline picks the file or the console. That choice is made once and kept in target_;
 * from then on records pass straight through. The sink's state is guarded by the mutex of spdlog's
 * base_sink, which open, decline and waiting take themselves and which base_sink holds when it
 * calls the methods ending in an underscore.
 */
#include "apps/desktop/src/services/logging/log_file.h"

#include "platform/linux/credentials/utf8.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix_desktop::logging {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

}  // namespace

// With XDG_STATE_HOME=state and HOME=/home/me the first value is relative and passed over, which
// gives /home/me/.local/state/Orvix/Logs.
std::optional<std::filesystem::path> log_folder(const char* xdg_state_home, const char* home) {
  std::filesystem::path state;
  if (xdg_state_home != nullptr && std::filesystem::path(xdg_state_home).is_absolute()) {
    state = xdg_state_home;
  } else if (home != nullptr && std::filesystem::path(home).is_absolute()) {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return state / "Orvix" / "Logs";
}

std::expected<std::filesystem::path, std::string> rotate_log_files(
    const std::filesystem::path& folder) {
  std::error_code error;
  // Logs can hold e-mail addresses and room names: only their owner may read them, like the
  // store. The folders this run creates, and the log folder itself, are private.
  std::vector<std::filesystem::path> missing;
  // The missing folders are noted before create_directories runs, since afterwards new ones could
  // not be told from those that were there and must keep their mode.
  for (auto at = folder; !at.empty() && !std::filesystem::exists(at, error);
       at = at.parent_path()) {
    missing.push_back(at);
    // The parent of the root is the root itself, so without this stop the walk might not end.
    if (at == at.parent_path()) break;
  }
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot create the log folder: " + error.message());
  if (!std::filesystem::is_directory(folder, error)) {
    return std::unexpected(std::string("the log folder is not a folder"));
  }
  // A failure on a parent folder is ignored; the log folder itself has to become private or the
  // rotation fails.
  for (const auto& created : missing) (void)::chmod(created.c_str(), kPrivateFolderMode);
  if (::chmod(folder.c_str(), kPrivateFolderMode) != 0) {
    return std::unexpected("cannot make the log folder private: " +
                           std::error_code(errno, std::generic_category()).message());
  }
  // The old log is moved away before the open below, whose O_TRUNC would empty it.
  const auto current = folder / kLogFileName;
  const auto previous = folder / kPreviousLogFileName;
  // There may be no log yet; whatever fails here, the new log starts fresh anyway.
  std::filesystem::rename(current, previous, error);
  // A log kept from an older run may still be readable by others.
  (void)::chmod(previous.c_str(), kPrivateFileMode);
  // The new log is created private and empty here, before the sink opens it.
  const int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        kPrivateFileMode);
  // O_NOFOLLOW also brings us here when the name is a symbolic link.
  if (fd < 0) {
    return std::unexpected("cannot create the log file: " +
                           std::error_code(errno, std::generic_category()).message());
  }
  // The mode given to open counts only for a file it creates and is narrowed by the umask; fchmod
  // sets it exactly, also on a file that was already there.
  const bool restricted = ::fchmod(fd, kPrivateFileMode) == 0;
  // Saved before close, which may overwrite errno.
  const int restrict_error = errno;
  ::close(fd);
  if (!restricted) {
    return std::unexpected("cannot make the log file private: " +
                           std::error_code(restrict_error, std::generic_category()).message());
  }
  return current;
}

WaitingLogFile::WaitingLogFile(std::filesystem::path folder,
                               std::shared_ptr<spdlog::sinks::sink> console)
    : folder_(std::move(folder)), console_(std::move(console)) {}

// Only the first call rotates. A later one gives the same path if the file was chosen, or an error
// if the console was, so the running log is not rotated away.
std::expected<std::filesystem::path, std::string> WaitingLogFile::open() {
  std::lock_guard lock(mutex_);
  if (target_ != nullptr) {
    if (target_ == file_.get()) return folder_ / kLogFileName;
    return std::unexpected(std::string("the log went to the console"));
  }
  auto path = rotate_log_files(folder_);
  if (path) {
    try {
      file_ = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path->string(),
                                                                  /*truncate=*/true);
      // The file sink is created late, so it takes over the formatter that was set while records
      // were waiting.
      file_->set_formatter(formatter_->clone());
    } catch (const spdlog::spdlog_ex& e) {
      path = std::unexpected(std::string("cannot open the log file: ") + e.what());
    }
  }
  // Any failure above leaves an error in path, so file_ is dereferenced only when it was set.
  release_to(path ? *file_ : *console_);
  return path;
}

void WaitingLogFile::decline() {
  std::lock_guard lock(mutex_);
  if (target_ == nullptr) release_to(*console_);
}

bool WaitingLogFile::waiting() {
  std::lock_guard lock(mutex_);
  return target_ == nullptr;
}

// The caller holds mutex_, so records from other threads wait and land after the stored ones. The
// sink must be *file_ or *console_: target_ does not own it, and open compares it with file_.
void WaitingLogFile::release_to(spdlog::sinks::sink& sink) {
  target_ = &sink;
  for (const auto& record : waiting_) sink.log(record);
  sink.flush();
  waiting_.clear();
  waiting_.shrink_to_fit();
  waiting_bytes_ = 0;
}

void WaitingLogFile::sink_it_(const spdlog::details::log_msg& msg) {
  if (target_ != nullptr) {
    target_->log(msg);
    return;
  }
  // Counts the text of message and logger name, not the memory around each record. With 1048570
  // bytes waiting, a record of 10 would pass the limit of 1048576 and is dropped, while a later
  // one of 6 still fits.
  const std::size_t size = msg.payload.size() + msg.logger_name.size();
  if (waiting_bytes_ + size > kMaxWaitingLogBytes) return;
  waiting_bytes_ += size;
  // log_msg only views its text; the log_msg_buffer made here owns a copy that outlives the log
  // call.
  waiting_.emplace_back(msg);
}

void WaitingLogFile::flush_() {
  // Nothing to do while records wait: release_to flushes once they are written.
  if (target_ != nullptr) target_->flush();
}

void WaitingLogFile::set_pattern_(const std::string& pattern) {
  set_formatter_(std::make_unique<spdlog::pattern_formatter>(pattern));
}

// The sink formats nothing itself; it keeps the formatter so that open can clone it for the file.
void WaitingLogFile::set_formatter_(std::unique_ptr<spdlog::formatter> formatter) {
  console_->set_formatter(formatter->clone());
  if (file_) file_->set_formatter(formatter->clone());
  formatter_ = std::move(formatter);
}

// The value's meaning is not looked at: NO_COLOR=0 turns colours off too.
bool colours_enabled(const char* no_color) {
  // Only a value that is text turns them off: an empty or garbled one leaves them on.
  return no_color == nullptr || *no_color == '\0' ||
         !orvix_linux::credentials::is_valid_utf8(no_color);
}

}  // namespace orvix_desktop::logging
