// One running program per user and data folder: a later start hands the links it was given to
// the running program over a local socket and ends; the running program puts them into its
// deep-link queue.
//
// The socket lives in `$XDG_RUNTIME_DIR` (private to the user), is created with owner-only
// access, and the listener also checks that each peer runs as the same user. Its name carries a
// hash of the data folder, so that runs with their own `ORVIX_DATA_DIR` (development, tests)
// keep apart. The wire form is one link per line.
//
// Usage:
//   start-up, before logging:  if (hand_links_to_running_program(*path, links)) return 0;
//   set-up (main thread):      listen_for_links(*path, launch.urls);
#pragma once

#include "apps/desktop/src/state/shell/url_queue.h"
#include "core/store/data_folder.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orvix_desktop::shell {

// A handed-over link longer than this is dropped; a connection carrying more than
// kMaxHandedBytes in all is closed.
inline constexpr std::size_t kMaxHandedLinkBytes = 4096;
inline constexpr std::size_t kMaxHandedBytes = 64 * 1024;

// The socket of this user's program with this data folder; none without `XDG_RUNTIME_DIR`
// (an absolute path) or when the path would be too long for a socket.
[[nodiscard]] std::optional<std::filesystem::path> instance_socket_path(
    const orvix_core::store::EnvLookup& env = orvix_core::store::process_env);

// Sends `links` to the program listening at `socket`. True when one was listening and took
// every byte; false (nothing sent) when none answers within `limit`. Blocking; any thread.
[[nodiscard]] bool hand_links_to_running_program(
    const std::filesystem::path& socket, std::span<const std::string> links,
    std::chrono::milliseconds limit = std::chrono::milliseconds(1000));

// Listens at `socket` on the main thread for the life of the Qt application (a stale socket
// file of a program that is gone is replaced); every link received is pushed into `urls`.
// False when it cannot listen (the program then runs on without it).
bool listen_for_links(const std::filesystem::path& socket, std::shared_ptr<UrlQueue> urls);

}  // namespace orvix_desktop::shell
