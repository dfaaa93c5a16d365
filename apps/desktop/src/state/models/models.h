// The speech models as the desktop sees them: which are being downloaded (with their byte
// progress) and the failure text of each model's last download. With the files in the models
// folder this gives every speech model a `ModelState`.
//
// Usage (main thread):
//   kit::Entity<Models> entity = models_entity(app);
//   app.update(entity, [&](Models& m, kit::Context<Models>& cx) {
//     start_model_download(m, model, cx);
//   });
//   ModelState state = model_state(app.read(entity), model);
//
// One entity per application, kept in a global (`models_entity` makes it on first use). Which
// files are complete and verified is looked up in the background and kept (`verified`). A
// download is one main-thread task per speech model that fetches the voice-activity model first
// when it is missing, then the speech model, each on its own "model-download" thread; the
// thread's events come back through the kit executor. Dropping an entry of `downloads` drops
// its task, which sets the running thread's cancel flag (the partial file stays for a resume).
// Every change of `downloads` or `failures` notifies the entity's observers. Nothing is saved.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/models/model_download_thread.h"
#include "core/models/model_error.h"
#include "core/models/speech_model.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::models {

using orvix_core::models::Catalogue;
using orvix_core::models::SpeechModel;

// The seams of the models state; tests pass their own catalogue, folder and download threads.
struct ModelsDeps {
  const Catalogue* catalogue = nullptr;  // required; outlives the entity
  // The models folder, asked at every use.
  std::function<std::expected<std::filesystem::path, orvix_core::models::ModelError>()> folder;
  // Starts one file's download thread; `notify` must run on that thread after every event it
  // sends. The real "model-download" thread when empty.
  std::function<orvix_core::models::DownloadHandle(const SpeechModel&, std::filesystem::path,
                                                   std::function<void()> notify)>
      start_download;
  // The App's downloads' registry (the real threads' and the removal's); never null.
  std::shared_ptr<orvix_core::models::DownloadRegistry> registry =
      std::make_shared<orvix_core::models::DownloadRegistry>();
};

// One download under way.
struct ModelDownload {
  kit::TaskHandle<void> task;  // dropping it cancels the download
  std::uint64_t received = 0;  // bytes on disk, over all files of this download
  std::uint64_t total = 0;     // the catalogue sizes of those files together
};

struct Models {
  // Speech-model id -> its download, exactly while one is under way.
  std::unordered_map<std::string, ModelDownload> downloads;
  // Speech-model id -> the failure text of its last download, until it is started again or
  // removed.
  std::unordered_map<std::string, std::string> failures;
  // Model id (the voice-activity model's too) -> whether its file and stamp were complete and
  // verified when the models folder was last looked at. Looking happens in the background
  // (check_model_files), never while a view renders; an id not here counts as not verified.
  std::unordered_map<std::string, bool> verified;
  // The number of the newest look at the folder: an older look's answer is dropped.
  std::uint64_t file_checks = 0;
  std::shared_ptr<const ModelsDeps> deps;
};

struct ModelState {
  enum class Kind : std::uint8_t { Ready, Downloading, Failed, Missing };
  Kind kind = Kind::Missing;
  std::uint64_t received = 0;  // Downloading
  std::uint64_t total = 0;     // Downloading
  std::string failure;         // Failed
  bool operator==(const ModelState&) const = default;
};

// The one Models entity, made on first use with the desktop's catalogue and models folder.
[[nodiscard]] kit::Entity<Models> models_entity(kit::App& app);
// Makes the global entity with `deps` (tests), replacing none: call before `models_entity`.
kit::Entity<Models> install_models_entity(kit::App& app, ModelsDeps deps);
// The entity when one was made, without making it.
[[nodiscard]] std::optional<kit::Entity<Models>> existing_models_entity(kit::App& app);

// Downloading, else Failed, else Ready when the model's and the voice-activity model's files
// were complete and verified at the last look at the models folder, else Missing. Touches no
// file.
[[nodiscard]] ModelState model_state(const Models& models, const SpeechModel& model);

// Looks at every catalogue model's file and stamp again on a background thread, then updates
// `verified` and notifies. A new entity looks once at once; a download's end and a removal
// look again; views that show model states look when they open.
void check_model_files(Models& models, kit::Context<Models>& cx);

// Starts a download unless one is under way or the model is Ready.
void start_model_download(Models& models, const SpeechModel& model, kit::Context<Models>& cx);
// Ends the model's download under way, if any; the failure text stays.
void cancel_model_download(Models& models, std::string_view id, kit::Context<Models>& cx);
// Ends its download, forgets its failure and deletes its files (never the voice-activity file).
void remove_model(Models& models, const SpeechModel& model, kit::Context<Models>& cx);

}  // namespace orvix_desktop::models
