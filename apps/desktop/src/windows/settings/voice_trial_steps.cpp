// The voice trial's steps of the settings view (declared in settings_view.h).
#include "apps/desktop/src/windows/settings/voice_trial.h"

#include <algorithm>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::settings {
namespace {

namespace core_models = orvix_core::models;

// Applies the trial's reports in their order until it ends, its channel closes or the view
// goes.
kit::Task<void> voice_trial_task(kit::App& app, kit::WeakEntity<Settings> view,
                                 kit::Receiver<TrialEvent> events) {
  while (true) {
    std::optional<TrialEvent> event = co_await events.recv();
    if (!event) co_return;
    // Worked out before the update below moves the event away.
    const bool last =
        event->kind == TrialEvent::Kind::Done || event->kind == TrialEvent::Kind::Failed;
    const bool alive = app.update_weak(view, [&](Settings& v, kit::Context<Settings>& cx) {
      apply_trial_event(v, std::move(*event), cx);
    });
    // A view that is gone ends the task even if the trial still has events to send.
    if (!alive || last) co_return;
  }
}

// Sets the flag before letting go of the handle. The trial's thread has its own share of the flag,
// so it can still read it after the reset.
void end_trial(Settings& view) {
  if (!view.trial) return;
  view.trial->stop->store(true);
  view.trial.reset();
}

}  // namespace

void on_try_it_click(Settings& view, kit::Context<Settings>& cx) {
  // Also covers a trial that was asked to stop but has not reported its end, so the view never
  // holds two at once.
  if (view.trial) return;
  kit::App& app = cx.app();
  const StartVoiceTrial& start = settings_deps(app).start_voice_trial;
  if (!start) return;
  const orvix_core::store::TranscriptionSettings& chosen = app.read(view.shell).store.transcription;
  const models::Models& models = app.read(view.models);
  const core_models::Catalogue& catalogue = *models.deps->catalogue;
  const core_models::SpeechModel* model =
      chosen.model ? core_models::model_by_id(catalogue, *chosen.model) : nullptr;
  // Reached when no model was chosen or when the stored id is no longer in the catalogue.
  if (model == nullptr) model = &core_models::recommended_model(catalogue, chosen.language);
  // The files are not checked here: a missing model makes the trial report its failure.
  std::filesystem::path folder;
  // Without a folder the path stays empty and the trial is started all the same.
  if (auto found = models.deps->folder()) folder = std::move(*found);
  VoiceTrial trial = start(app, *model, chosen.language, std::move(folder));
  // Copied out before the trial moves into the view: the view keeps the handle with the stop flag,
  // while the task reads the events.
  kit::Receiver<TrialEvent> events = trial.events;
  view.trial = std::move(trial);
  // Ids name lines within one trial only, so an old line left here could be overwritten by a new
  // one with the same id.
  view.trial_lines.clear();
  view.trial_status = TrialStatus{.kind = TrialStatus::Kind::Starting, .failure = {}};
  view.trial_task = app.spawn(voice_trial_task(app, cx.weak_entity(), std::move(events)));
  cx.notify();
}

void apply_trial_event(Settings& view, TrialEvent event, kit::Context<Settings>& cx) {
  switch (event.kind) {
    case TrialEvent::Kind::Listening:
      view.trial_status = TrialStatus{.kind = TrialStatus::Kind::Listening, .failure = {}};
      break;
    case TrialEvent::Kind::Line: {
      if (event.done) {
        // Nothing said in the trial is kept, the log included: only how much was heard.
        const auto characters = std::ranges::count_if(
            event.text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "né" is three bytes
        // but counts as 2.
        logging::logger(logging::Target::Settings)->debug("tried text characters={}", characters);
      }
      auto it = std::ranges::find_if(view.trial_lines,
                                     [&](const TrialLine& l) { return l.id == event.id; });
      // A known id is updated in place, so a line keeps its position as it grows: "hel" and then
      // "hello" under one id leave a single entry. An empty text removes the line, and for an
      // unknown id it adds nothing.
      if (it != view.trial_lines.end()) {
        if (event.text.empty()) {
          view.trial_lines.erase(it);
        } else {
          it->text = std::move(event.text);
          it->done = event.done;
        }
      } else if (!event.text.empty()) {
        view.trial_lines.push_back(
            TrialLine{.text = std::move(event.text), .id = event.id, .done = event.done});
      }
      break;
    }
    case TrialEvent::Kind::Done:
      // Drops the handle, which brings the Try it button back; the heard lines stay on show.
      end_trial(view);
      view.trial_status = TrialStatus{.kind = TrialStatus::Kind::Idle, .failure = {}};
      break;
    case TrialEvent::Kind::Failed:
      end_trial(view);
      view.trial_status =
          TrialStatus{.kind = TrialStatus::Kind::Failed, .failure = std::move(event.text)};
      break;
  }
  cx.notify();
}

// Only asks the trial to stop. The handle and the status stay as they are until Done or Failed
// arrives, so lines heard in the last moments are still applied.
void stop_voice_trial(Settings& view, kit::Context<Settings>& cx) {
  if (view.trial) view.trial->stop->store(true);
  cx.notify();
}

}  // namespace orvix_desktop::settings
