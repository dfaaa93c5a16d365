/*
 * Carries one model download from claim to closing event on a detached thread. The body claims the
 * file name, fetches through a transport it makes itself, gives the claim back, and only then
 * turns the outcome into the one closing event. Caller and thread share the event channel and the
 * cancel flag, and shared pointers keep both alive for whichever side finishes last.
 */
#include "core/models/model_download_thread.h"

#include <cstdlib>
#include <exception>
#include <thread>

#include <pthread.h>

#include <spdlog/spdlog.h>

#include "core/models/curl_download_transport.h"
#include "core/models/model_download.h"
#include "core/models/models_log.h"

namespace orvix_core::models {

void run_model_download_thread(const SpeechModel& model, const std::filesystem::path& folder,
                               DownloadChannel& events, const std::atomic<bool>& cancel,
                               const DownloadThreadDeps& deps) {
  DownloadRegistry& registry = *deps.registry;
  std::unique_ptr<DownloadRegistry::Claim> claim =
      registry.claim(model.file, [&] { return cancel.load(); });
  if (!claim) {
    events.send(DownloadCancelled{});
    return;
  }

  std::expected<std::filesystem::path, ModelError> result;
  // An exception leaving a thread ends the whole process, so a standard one, from making the
  // transport too, becomes a File error and takes the same ending as other failures.
  try {
    std::unique_ptr<DownloadTransport> transport =
        deps.make_transport ? deps.make_transport() : std::make_unique<CurlDownloadTransport>();
    DownloadDeps download{*transport};
    if (deps.sleep) download.sleep = deps.sleep;
    result = download_model_file(folder, model, cancel, *claim, events, download);
  } catch (const std::exception& e) {
    result = std::unexpected(ModelError{ModelError::Kind::File, "the download failed", {e.what()}});
  }
  // Read before the reset, which destroys the claim.
  const bool removed = claim->removed();
  claim.reset();  // unmarks the file and wakes waiting downloads

  // Success is tested before the cancel flag, so a cancel set after the file was finished still
  // ends in Done.
  if (result) {
    events.send(DownloadDone{std::move(*result)});
    return;
  }
  const ModelError& error = result.error();
  // After a cancel or a removal, an error of whatever kind counts as a cancellation and is not
  // logged.
  if (cancel.load() || removed || error.kind == ModelError::Kind::Cancelled) {
    events.send(DownloadCancelled{});
    return;
  }
  models_log()->warn("downloading {}: {}", model.file, error.text());
  events.send(DownloadFailed{error.is_network() ? std::string(kNetworkDroppedText) : error.text()});
}

DownloadHandle start_model_download_thread(const SpeechModel& model, std::filesystem::path folder,
                                           DownloadThreadDeps deps) {
  // Built before the capture below moves `deps` away, because the channel takes `notify` from it.
  DownloadHandle handle{std::make_shared<DownloadChannel>(deps.notify),
                        std::make_shared<std::atomic<bool>>(false)};
  try {
    std::thread([model, folder = std::move(folder), events = handle.events, cancel = handle.cancel,
                 deps = std::move(deps)] {
      // Linux takes at most 15 characters here; this name has 14.
      pthread_setname_np(pthread_self(), "model-download");
      run_model_download_thread(model, folder, *events, *cancel, deps);
    }).detach();
  } catch (const std::system_error&) {
    models_log()->critical("download thread");
    std::abort();
  }
  return handle;
}

}  // namespace orvix_core::models
