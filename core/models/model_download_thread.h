#pragma once

// One model file's download on a thread of its own ("model-download").
//
// `start_model_download_thread` copies the model record, starts a detached thread and hands
// back the download's channel and cancel flag. The thread first waits until no other download
// of the same file runs (one download per file at a time), then runs `download_model_file`
// and ends with exactly one of Done, Failed or Cancelled on the channel. Setting the cancel
// flag gives the download up; the partial file stays for the next one.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/models/download_channel.h"
#include "core/models/download_registry.h"
#include "core/models/download_transport.h"
#include "core/models/speech_model.h"

namespace orvix_core::models {

struct DownloadThreadDeps {
  // Makes the HTTP transport of one download (on its thread); libcurl when empty.
  std::function<std::unique_ptr<DownloadTransport>()> make_transport;
  // The registry of the downloads this one may meet; never null. The thread holds it.
  std::shared_ptr<DownloadRegistry> registry;
  std::function<void(std::chrono::milliseconds)> sleep;  // between attempts; real when empty
  std::function<void()> notify;  // runs on the download thread after each event
};

struct DownloadHandle {
  std::shared_ptr<DownloadChannel> events;
  std::shared_ptr<std::atomic<bool>> cancel;
};

[[nodiscard]] DownloadHandle start_model_download_thread(const SpeechModel& model,
                                                         std::filesystem::path folder,
                                                         DownloadThreadDeps deps);

// The thread's body; exposed for tests that run it on a thread of their own.
void run_model_download_thread(const SpeechModel& model, const std::filesystem::path& folder,
                               DownloadChannel& events, const std::atomic<bool>& cancel,
                               const DownloadThreadDeps& deps);

}  // namespace orvix_core::models
