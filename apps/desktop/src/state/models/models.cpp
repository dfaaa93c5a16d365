/*
 * Holds the download state of the speech models in one entity and carries each download from start
 * to end. Starting one stores a task in `downloads`; the task runs one download thread per file,
 * turns its events into byte counts, and at the end takes its own entry out and records the
 * failure text and the verified files. Looks at the models folder run in the background and are
 * numbered, so that only the newest answer counts. `model_state` derives a model's state from
 * these maps alone.
 */
#include "apps/desktop/src/state/models/models.h"

#include <mutex>
#include <optional>
#include <vector>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/models/model_catalogue.h"
#include "core/models/model_download.h"
#include "core/models/models_folder.h"
#include "core/models/verified_stamp.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/async/wake_gate.h"

namespace orvix_desktop::models {
namespace {

namespace core_models = orvix_core::models;

struct ModelsGlobal {
  kit::Entity<Models> entity;
};

// One file's download as the task holds it: letting go sets the thread's cancel flag, closes
// its channel and the gate.
class FileDownload {
 public:
  FileDownload(core_models::DownloadHandle handle, std::shared_ptr<kit::WakeGate> gate)
      : handle_(std::move(handle)), gate_(std::move(gate)) {}
  // A copy's destructor would cancel the download that the original still follows. Declaring this
  // also leaves the class without a move, so it stays in the scope that made it.
  FileDownload(const FileDownload&) = delete;
  ~FileDownload() {
    handle_.cancel->store(true);
    handle_.events->close();
    gate_->close();
  }
  std::optional<core_models::DownloadEvent> next() { return handle_.events->try_receive(); }

 private:
  core_models::DownloadHandle handle_;
  std::shared_ptr<kit::WakeGate> gate_;
};

// The real download threads, each claiming its file in `registry`.
auto real_threads(std::shared_ptr<core_models::DownloadRegistry> registry) {
  return [registry = std::move(registry)](const SpeechModel& model, std::filesystem::path folder,
                                          std::function<void()> notify) {
    return core_models::start_model_download_thread(
        model, std::move(folder),
        core_models::DownloadThreadDeps{.registry = registry, .notify = std::move(notify)});
  };
}

ModelsDeps default_deps() {
  return ModelsDeps{
      .catalogue = &model_catalogue(),
      .folder = [] { return core_models::models_dir(); },
  };
}

// How one file ended.
enum class FileEnd { Done, Failed, Cancelled };

// The model, the file list and the folder are taken by value because the coroutine outlives the
// call that made it and its frame must own them across each wait. The files run one after the
// other; the first that fails or is cancelled ends the loop, so later files are not started.
kit::Task<void> run_models_task(kit::WeakEntity<Models> weak, kit::App& app, SpeechModel model,
                                std::vector<SpeechModel> files, std::filesystem::path folder,
                                std::shared_ptr<const ModelsDeps> deps) {
  std::uint64_t base = 0;
  std::string failure;
  FileEnd end = FileEnd::Done;
  std::vector<std::string> fetched;  // ids of the files the download thread verified and stamped
  for (const SpeechModel& file : files) {
    auto [tx, rx] = kit::make_channel<kit::Wake>(app.executor());
    auto gate = std::make_shared<kit::WakeGate>(std::move(tx));
    FileDownload download(deps->start_download(file, folder, [gate] { gate->wake(); }), gate);
    std::optional<FileEnd> file_end;
    while (!file_end) {
      // Takes all waiting events before suspending, so the loop does not depend on one wake per
      // event.
      while (auto event = download.next()) {
        if (const auto* progress = std::get_if<core_models::DownloadProgress>(&*event)) {
          // Counts the finished files in: with a first file of 2 MB done and 5 MB of the second on
          // disk, this is 7 MB.
          const std::uint64_t received = base + progress->bytes_on_disk;
          const bool alive = app.update_weak(weak, [&](Models& m, kit::Context<Models>& cx) {
            const auto it = m.downloads.find(model.id);
            if (it == m.downloads.end()) return;
            it->second.received = received;
            cx.notify();
          });
          // The entity is gone: leaving the coroutine destroys `download`, which cancels the
          // thread.
          if (!alive) co_return;
        } else if (std::holds_alternative<core_models::DownloadDone>(*event)) {
          file_end = FileEnd::Done;
        } else if (const auto* failed = std::get_if<core_models::DownloadFailed>(&*event)) {
          failure = failed->text;
          file_end = FileEnd::Failed;
        } else {
          file_end = FileEnd::Cancelled;
        }
        if (file_end) break;
      }
      if (file_end) break;
      if (!co_await rx.recv()) {
        // The channel closed: the thread ended; take what it sent last.
        if (!download.next()) file_end = FileEnd::Cancelled;
      }
    }
    if (*file_end != FileEnd::Done) {
      end = *file_end;
      break;
    }
    fetched.push_back(file.id);
    base += file.size;
  }
  app.update_weak(weak, [&](Models& m, kit::Context<Models>& cx) {
    // The entry holds this task's handle: move it out and let it go after the update, when
    // this task has reached its end.
    auto node = m.downloads.extract(model.id);
    if (end == FileEnd::Failed && !failure.empty()) m.failures[model.id] = failure;
    // What the thread verified is Ready at once: whoever waited for the download (a transcript
    // about to start) reads the model's state in this very notification, before the look at
    // the folder below has answered.
    for (const std::string& id : fetched) m.verified[id] = true;
    // Raises `file_checks`, so a look begun before these files were finished cannot overwrite the
    // entries above with its older answer.
    check_model_files(m, cx);
    cx.notify();
    if (!node.empty()) node.mapped().task.detach();
  });
}

using Verified = std::unordered_map<std::string, bool>;

Verified verified_files(const ModelsDeps& deps) {
  Verified found;
  const auto folder = deps.folder();
  if (!folder) return found;
  for (const SpeechModel& model : deps.catalogue->speech) {
    found[model.id] = core_models::model_file_verified(model, *folder);
  }
  const SpeechModel& voice = deps.catalogue->voice_activity;
  found[voice.id] = core_models::model_file_verified(voice, *folder);
  return found;
}

kit::Task<void> check_files_task(kit::App& app, kit::WeakEntity<Models> weak,
                                 std::shared_ptr<const ModelsDeps> deps, std::uint64_t number) {
  // The lambda holds its own share of `deps`, so the folder function stays alive on the background
  // thread even if the entity goes first.
  auto look = kit::background(app.executor(), [deps] { return verified_files(*deps); });
  Verified found = co_await std::move(look);
  app.update_weak(weak, [&](Models& m, kit::Context<Models>& cx) {
    // With looks 1 and 2 under way `file_checks` is 2, so answer 1 is dropped whichever comes
    // first. An answer equal to what is held is dropped too, which spares observers a
    // notification.
    if (m.file_checks != number || m.verified == found) return;
    m.verified = std::move(found);
    cx.notify();
  });
}

bool verified(const Models& models, const SpeechModel& model) {
  const auto it = models.verified.find(model.id);
  return it != models.verified.end() && it->second;
}

}  // namespace

kit::Entity<Models> install_models_entity(kit::App& app, ModelsDeps deps) {
  // Must come before `deps` is moved away below. The threads share the registry that
  // `remove_model` passes on, so both see the same claims on files.
  if (!deps.start_download) deps.start_download = real_threads(deps.registry);
  auto entity = app.insert(Models{.deps = std::make_shared<const ModelsDeps>(std::move(deps))});
  app.set_global(ModelsGlobal{entity});
  app.update(entity, [](Models& m, kit::Context<Models>& cx) { check_model_files(m, cx); });
  return entity;
}

void check_model_files(Models& models, kit::Context<Models>& cx) {
  // The raised number goes into the task by value and outdates all earlier looks. Nothing keeps
  // the detached task's handle; once the entity is gone, its update does nothing.
  cx.app()
      .spawn(check_files_task(cx.app(), cx.weak_entity(), models.deps, ++models.file_checks))
      .detach();
}

kit::Entity<Models> models_entity(kit::App& app) {
  if (app.has_global<ModelsGlobal>()) return app.global<ModelsGlobal>().entity;
  return install_models_entity(app, default_deps());
}

std::optional<kit::Entity<Models>> existing_models_entity(kit::App& app) {
  if (!app.has_global<ModelsGlobal>()) return std::nullopt;
  return app.global<ModelsGlobal>().entity;
}

ModelState model_state(const Models& models, const SpeechModel& model) {
  // A download hides everything else, and a failure hides verified files. `start_model_download`
  // builds on this: a model with a failure text is not Ready, so it can be started again.
  if (const auto it = models.downloads.find(model.id); it != models.downloads.end()) {
    return {.kind = ModelState::Kind::Downloading,
            .received = it->second.received,
            .total = it->second.total};
  }
  if (const auto it = models.failures.find(model.id); it != models.failures.end()) {
    return {.kind = ModelState::Kind::Failed, .failure = it->second};
  }
  if (verified(models, model) && verified(models, models.deps->catalogue->voice_activity)) {
    return {.kind = ModelState::Kind::Ready};
  }
  return {.kind = ModelState::Kind::Missing};
}

void start_model_download(Models& models, const SpeechModel& model, kit::Context<Models>& cx) {
  if (models.downloads.contains(model.id)) return;
  if (model_state(models, model).kind == ModelState::Kind::Ready) return;
  // The last failure stops counting here; if the folder cannot be had, the next lines put a new
  // text in its place.
  models.failures.erase(model.id);
  const auto folder = models.deps->folder();
  if (!folder) {
    models.failures[model.id] = folder.error().text();
    cx.notify();
    return;
  }
  std::vector<SpeechModel> files;
  const SpeechModel& voice = models.deps->catalogue->voice_activity;
  // The download thread checks each file again and fetches nothing that is there already.
  if (!verified(models, voice)) files.push_back(voice);
  files.push_back(model);
  std::uint64_t total = 0;
  // With a 2 MB voice-activity file missing and a 140 MB model the total is 142 MB; with that file
  // verified it is 140 MB.
  for (const SpeechModel& file : files) total += file.size;
  auto task = cx.app().spawn(
      run_models_task(cx.weak_entity(), cx.app(), model, std::move(files), *folder, models.deps));
  models.downloads[model.id] =
      ModelDownload{.task = std::move(task), .received = 0, .total = total};
  cx.notify();
}

void cancel_model_download(Models& models, std::string_view id, kit::Context<Models>& cx) {
  const auto it = models.downloads.find(std::string(id));
  if (it == models.downloads.end()) return;
  models.downloads.erase(it);  // drops the task, which cancels its thread
  cx.notify();
}

void remove_model(Models& models, const SpeechModel& model, kit::Context<Models>& cx) {
  // Goes first so that the thread's cancel flag is set before its file is deleted.
  cancel_model_download(models, model.id, cx);
  models.failures.erase(model.id);
  if (const auto folder = models.deps->folder()) {
    if (auto removed = core_models::remove_model_file(model, *folder, *models.deps->registry);
        !removed) {
      // A failed deletion is only logged. The model's `verified` entry is dropped below all the
      // same, and the new look restores it if the file is still there and verified.
      logging::logger(logging::Target::Models)
          ->warn("removing {}: {}", model.file, removed.error().text());
    }
  }
  models.verified.erase(model.id);
  check_model_files(models, cx);
  cx.notify();
}

}  // namespace orvix_desktop::models
