#include "core/store/store_file.h"
#include "core/store/store_bounds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/runtime/named_logger.h"
#include "core/runtime/owned_fd.h"
#include "core/store/store_json.h"

namespace orvix_core::store {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr int kMaxKeptAsideAttempts = 1000;

std::shared_ptr<spdlog::logger> store_log() { return named_logger("orvix_desktop::store"); }

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

FileError file_error(std::string_view what, const std::filesystem::path& path, int error) {
  return FileError{fmt::format("{} {}: {}", what, path.string(), errno_text(error))};
}

std::expected<void, FileError> create_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), kFolderMode) == 0) continue;
    if (errno != EEXIST) return std::unexpected(file_error("cannot create folder", partial, errno));
    struct stat info {};
    if (::stat(partial.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return std::unexpected(file_error("cannot create folder", partial, ENOTDIR));
    }
  }
  return {};
}

std::expected<void, FileError> write_all(int fd, std::string_view bytes,
                                         const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_error("cannot write", path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Missing: no file. Unreadable: the file could not be read and is left alone. Refused: it was
// opened and is not a store (not a regular file, too large).
enum class ReadFailure { Missing, Unreadable, Refused };

struct ReadError {
  ReadFailure failure;
  std::string message;
};

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path) {
  // Without blocking: opening a FIFO for reading would otherwise wait for a writer forever.
  runtime::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return std::unexpected(ReadError{ReadFailure::Missing, {}});
    return std::unexpected(ReadError{ReadFailure::Unreadable, errno_text(error)});
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(ReadError{ReadFailure::Unreadable, errno_text(errno)});
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(ReadError{ReadFailure::Refused, "not a regular file"});
  }
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxStoreFileBytes) {
    return std::unexpected(ReadError{ReadFailure::Refused, "the file is too large"});
  }
  // One byte more than fstat says, so that the read which finds the end needs no larger buffer:
  // growing the string there would double its capacity, a second copy of a large store.
  std::string text;
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == text.size()) {
      // The file has grown since fstat; read on in steps, within the bound.
      if (text.size() > kMaxStoreFileBytes) {
        return std::unexpected(ReadError{ReadFailure::Refused, "the file is too large"});
      }
      text.resize(text.size() + 4096);
    }
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadError{ReadFailure::Unreadable, errno_text(errno)});
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return text;
}

// Moves a refused file out of the way so that the next save cannot overwrite it.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& path,
                                                std::chrono::system_clock::time_point now,
                                                const std::string& reason) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Never over an earlier kept file: two refusals within one second get a counter.
  std::filesystem::path aside;
  int error = EEXIST;
  for (int attempt = 0; attempt < kMaxKeptAsideAttempts && error == EEXIST; ++attempt) {
    aside = path;
    aside += attempt == 0 ? fmt::format(".bad-{}", seconds)
                          : fmt::format(".bad-{}-{}", seconds, attempt);
    error = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0
                ? 0
                : errno;
  }
  if (error != 0) {
    store_log()->warn("cannot read {} ({}) nor move it aside: {}", path.string(), reason,
                      errno_text(error));
    return std::nullopt;
  }
  store_log()->warn("cannot read {} ({}); kept it as {} and started from the defaults",
                    path.string(), reason, aside.string());
  return aside;
}

// Writes the content of the file into the open temporary file.
using ContentWriter = std::function<std::expected<void, FileError>(
    int fd, const std::filesystem::path& temporary)>;

std::expected<void, FileError> replace_file_with(const std::filesystem::path& path,
                                                 const ContentWriter& write_content) {
  const std::filesystem::path folder = path.parent_path();
  if (auto created = create_folders(folder); !created) return created;

  // A temporary file of its own for every save: two saves at once never write into one file.
  std::string pattern = path.string() + ".tmp-XXXXXX";
  runtime::OwnedFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(file_error("cannot create", path.string() + ".tmp", errno));
  }
  const std::filesystem::path temporary = pattern;
  auto written = [&]() -> std::expected<void, FileError> {
    if (::fchmod(fd.get(), kFileMode) != 0) {
      return std::unexpected(file_error("cannot restrict", temporary, errno));
    }
    if (auto all = write_content(fd.get(), temporary); !all) return all;
    if (::fsync(fd.get()) != 0)
      return std::unexpected(file_error("cannot flush", temporary, errno));
    if (fd.close() != 0) return std::unexpected(file_error("cannot close", temporary, errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      return std::unexpected(file_error("cannot replace", path, errno));
    }
    return {};
  }();
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // Make the rename itself durable. The new file is in place already; a folder that cannot
  // be flushed (some file systems refuse) is no reason to report the save as failed.
  runtime::OwnedFd dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
  return {};
}

}  // namespace

std::expected<void, FileError> save_store_to(const Store& store,
                                             const std::filesystem::path& path) {
  // Straight into the file piece by piece: a large store is never held whole as text as well.
  return replace_file_with(path, [&store](int fd, const std::filesystem::path& temporary) {
    std::expected<void, FileError> written;
    json::TextWriter w(kStoreIndent, [&](std::string_view piece) {
      written = write_all(fd, piece, temporary);
      return written.has_value();
    });
    write(w, store);
    (void)w.finish();
    return written;
  });
}

LoadedStore load_store_from(const std::filesystem::path& path,
                            std::chrono::system_clock::time_point now) {
  auto text = read_file(path);
  if (!text) {
    if (text.error().failure == ReadFailure::Missing) return {};
    if (text.error().failure == ReadFailure::Unreadable) {
      // Intact as far as anyone knows: leave it where it is for the person to mend.
      const std::string message =
          fmt::format("cannot read {}: {}", path.string(), text.error().message);
      store_log()->error("{}", message);
      return LoadedStore{Store{}, std::nullopt, FileError{message}};
    }
    return LoadedStore{Store{}, keep_aside(path, now, text.error().message)};
  }
  auto store = read_owned_store(std::move(*text));
  if (!store) return LoadedStore{Store{}, keep_aside(path, now, store.error().text())};
  bound_store(*store);
  return LoadedStore{std::move(*store), std::nullopt};
}

}  // namespace orvix_core::store
