#pragma once

// Saving and loading "local.json".
//
// Runs on the caller's thread, synchronously: the desktop calls these on its main thread,
// where the `Store` lives, so saves never overlap. Log target "orvix_desktop::store".
//
// A save writes the whole store to a temporary file of its own beside the file
// ("local.json.tmp-XXXXXX", mode 0600), flushes it to disk, renames it over "local.json" and
// flushes the folder, so a crash leaves either the old or the new file whole. Missing folders
// are created with mode 0700.
//
// A file that was read and refused (not a store, not a regular file, too large) is never
// overwritten: loading moves it aside as "local.json.bad-<unix seconds>" (with "-1", "-2"...
// when that name is taken; a kept file is never replaced), logs a warning and starts from the
// defaults. A file that cannot be read at all (no permission, an I/O error) is left where it
// is and reported in `LoadedStore::unreadable`: the caller must then not save over it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/store/store.h"

namespace orvix_core::store {

// Larger files are not read (a store of 200 long calls is a few tens of megabytes).
inline constexpr std::uintmax_t kMaxStoreFileBytes = std::uintmax_t{1} << 30;

struct FileError {
  std::string message;
};

// Writes `store` to `path`, through a temporary file beside it (see above).
[[nodiscard]] std::expected<void, FileError> save_store_to(const Store& store,
                                                           const std::filesystem::path& path);

struct LoadedStore {
  Store store;
  // Where an unreadable file was moved, when one was.
  std::optional<std::filesystem::path> kept_aside;
  // Why the file could not be read, when it could not; it was left in place.
  std::optional<FileError> unreadable;
};

// Reads the store at `path`. A missing file gives the defaults silently; a file that cannot be
// read gives the defaults and `unreadable`; one that is refused is moved aside (named after
// `now`) and gives the defaults. Never blocks on a FIFO or device in the file's place.
[[nodiscard]] LoadedStore load_store_from(const std::filesystem::path& path,
                                          std::chrono::system_clock::time_point now);

}  // namespace orvix_core::store
