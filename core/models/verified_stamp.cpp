/*
 * Ties a model file to a digest through a small text file, so that a later check costs a `stat`
 * and a short read instead of hashing the whole model. `verify_present_file` does the slow work
 * and calls `write_verified_stamp` on a match; `model_file_verified` later rebuilds the expected
 * text and compares. Both sides use the same formatter, so changing the format makes existing
 * stamps fail and their files need hashing again.
 */
#include "core/models/verified_stamp.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/models/model_download.h"
#include "core/models/models_folder.h"
#include "core/models/sha256.h"

namespace orvix_core::models {
namespace {

// A stamp is one short line; anything longer is not ours.
constexpr std::size_t kMaxStampBytes = 256;

// What a stamp remembers of the file besides its digest. The time is kept in nanoseconds, so a
// rewrite within the same second can still be noticed.
struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// Seconds and nanoseconds become one number: 5 s and 7 ns give 5000000007. Anything but a regular
// file counts as absent, though a symbolic link to one is followed.
std::optional<FileFacts> facts_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileFacts{
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::string stamp_text(const std::string& digest, const FileFacts& facts) {
  return fmt::format("{} {} {}\n", digest, facts.size, facts.mtime_ns);
}

}  // namespace

std::filesystem::path stamp_path(const SpeechModel& model, const std::filesystem::path& dir) {
  return dir / (model.file + ".sha256");
}

std::expected<void, ModelError> write_verified_stamp(const SpeechModel& model,
                                                     const std::filesystem::path& dir,
                                                     const std::string& digest) {
  const auto facts = facts_of(final_path(model, dir));
  if (!facts) {
    return std::unexpected(system_error(
        ModelError::Kind::File, fmt::format("stamping {}", model.file), errno ? errno : ENOENT));
  }
  const std::filesystem::path stamp = stamp_path(model, dir);
  // Written beside the stamp and renamed over it, so a reader finds either the old stamp or the
  // whole new one. Being in the same folder keeps the rename within one file system.
  const std::filesystem::path temporary = stamp.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << stamp_text(digest, *facts);
    // Flushing here brings a write error to light before the rename can put an incomplete stamp in
    // place.
    if (!out.flush()) {
      return std::unexpected(ModelError{
          ModelError::Kind::File, fmt::format("stamping {}", model.file), {"could not write"}});
    }
  }
  if (::rename(temporary.c_str(), stamp.c_str()) != 0) {
    // Saved first because `unlink` may overwrite `errno`.
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(
        system_error(ModelError::Kind::File, fmt::format("stamping {}", model.file), error));
  }
  return {};
}

bool model_file_verified(const SpeechModel& model, const std::filesystem::path& dir) {
  // The package manager answers for the files it installed; they carry no stamp.
  if (!model.installed.empty()) return model_file_present(model, dir);
  const auto facts = facts_of(final_path(model, dir));
  // A wrong size settles the matter without opening the stamp.
  if (!facts || facts->size != model.size) return false;
  // Without blocking, and only a regular file: a FIFO named like the stamp would otherwise hold
  // the reading thread until some writer came.
  const int fd =
      ::open(stamp_path(model, dir).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // One byte more than the limit, so an overlong file shows itself by filling the buffer. A usual
  // stamp is far shorter: 64 digest characters, a 9-digit size and a 19-digit time make 95 bytes
  // with separators and newline.
  std::string text(kMaxStampBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(filled);
  if (text.size() > kMaxStampBytes) return false;
  return text == stamp_text(model.sha256, *facts);
}

std::expected<bool, ModelError> verify_present_file(const SpeechModel& model,
                                                    const std::filesystem::path& dir) {
  const std::filesystem::path file = final_path(model, dir);
  // Without blocking, and only a regular file: a FIFO in the model's place would otherwise
  // hold this thread forever.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // A file that cannot be opened is reported as not verified, not as an error.
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(
        ModelError{.kind = ModelError::Kind::File,
                   .message = fmt::format("{} is not a regular file", file.string())});
  }
  Sha256 hasher;
  std::vector<char> block(kRehashBlock);
  while (true) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(
          system_error(ModelError::Kind::File, fmt::format("reading {}", file.string()), error));
    }
    if (got == 0) break;
    hasher.update({block.data(), static_cast<std::size_t>(got)});
  }
  ::close(fd);
  const std::string digest = hasher.finish_hex();
  // A mismatch removes the stamp along with the file and returns false, while a read error above
  // leaves both in place.
  if (digest != model.sha256) {
    ::unlink(file.c_str());
    ::unlink(stamp_path(model, dir).c_str());
    return false;
  }
  // If stamping fails, the good file stays but the caller gets an error; without a matching stamp
  // the file would have to be hashed again.
  if (auto stamped = write_verified_stamp(model, dir, digest); !stamped) {
    return std::unexpected(std::move(stamped.error()));
  }
  return true;
}

}  // namespace orvix_core::models
