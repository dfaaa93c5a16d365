#pragma once

// Downloading one catalogue file into the models folder, verified and resumable.
//
// The file grows as "<file>.part" beside its final name; it is written and hashed on a thread
// of its own while the next block arrives (block_writer.h), and flushed to disk before it takes
// its final name. A later download re-reads what is there and asks only for the rest (a Range
// request); the bytes are appended only when the server answers 206, a 200 starts the file
// over, and an error answer is never written into it. When the size is reached and the SHA-256 digest
// matches, the partial file takes the final name; a digest mismatch deletes it. Network
// failures are tried again (three attempts in all, 2 s and 4 s apart).
//
// Runs on the download's own worker thread (model_download_thread.h), synchronously; the
// transport blocks that thread. Log target "orvix_core::models".

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/models/download_channel.h"
#include "core/models/download_registry.h"
#include "core/models/download_transport.h"
#include "core/models/model_error.h"
#include "core/models/sha256.h"
#include "core/models/speech_model.h"

namespace orvix_core::models {

inline constexpr int kMaxDownloadAttempts = 3;
inline constexpr std::chrono::milliseconds kProgressInterval{250};
inline constexpr std::size_t kRehashBlock = 1 << 20;

// The text a user gets when the network failed on the last attempt.
inline constexpr std::string_view kNetworkDroppedText =
    "the network dropped. What came is kept; try again to go on.";

struct DownloadDeps {
  DownloadTransport& transport;
  // Paces progress events.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  // Waits between attempts; called in steps of at most 100 ms, stopping early on cancel.
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// How the answer to a request is used, given what the partial file already holds.
enum class AnswerUse {
  Append,   // 206 to a range request: the body continues the partial file
  Restart,  // any other 2xx: the body is the whole file
};
[[nodiscard]] std::expected<AnswerUse, ModelError> use_of_answer(int status, std::uint64_t have);

// Downloads `model` into `folder` and gives the complete file's path (an installed model's own
// file, never fetched: an error when it is missing). Sends only Progress events. `claim` is this download's hold on the file (download_registry.h).
[[nodiscard]] std::expected<std::filesystem::path, ModelError> download_model_file(
    const std::filesystem::path& folder, const SpeechModel& model, const std::atomic<bool>& cancel,
    DownloadRegistry::Claim& claim, DownloadChannel& events, const DownloadDeps& deps);

// Checks the digest of the finished partial file and gives it the final name, unless the
// model was removed meanwhile.
[[nodiscard]] std::expected<std::filesystem::path, ModelError> finish_model_download(
    Sha256& hasher, const SpeechModel& model, const std::filesystem::path& partial,
    const std::filesystem::path& final_file, DownloadRegistry::Claim& claim);

// Deletes the model's partial file (errors ignored) and its file (missing is fine). A download
// of the file that is running cannot give it its final name afterwards. An installed model's
// file is left alone.
[[nodiscard]] std::expected<void, ModelError> remove_model_file(const SpeechModel& model,
                                                                const std::filesystem::path& folder,
                                                                DownloadRegistry& registry);

}  // namespace orvix_core::models
