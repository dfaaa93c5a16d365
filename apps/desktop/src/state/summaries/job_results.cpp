/*
 * Carries the steps of a summary job into two entities: the running job's stage and failures go to
 * Summaries, while transcripts and summaries go to the Shell's history and are saved. Each step
 * looks the job up by its key again, because it may have been cancelled since the last one. Where
 * a step touches both entities, it updates them one after the other, never one inside the other.
 */
#include "apps/desktop/src/state/summaries/job_results.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::summaries {
namespace {

namespace store = orvix_core::store;
using summaries::Summaries;
using summaries::SummaryJobKey;
using summaries::SummaryStage;

}  // namespace

bool store_call_transcript(kit::App& app, const store::PastCallKey& key,
                           std::vector<store::SaidLine> lines) {
  return app.update(shell::global_shell(app),
                    [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
                      // The `store::` function of the same name edits the history; when it changes
                      // nothing, there is neither a save nor a notification.
                      if (!store::store_call_transcript(shell.store.history, key, std::move(lines)))
                        return false;
                      // Before `::` only namespaces and types are looked up, so the parameter
                      // `shell` does not hide the namespace here.
                      shell::save_store(shell);
                      cx.notify();
                      return true;
                    });
}

bool store_call_summary(kit::App& app, const store::PastCallKey& key, store::Summary summary) {
  return app.update(shell::global_shell(app),
                    [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
                      if (!store::store_call_summary(shell.store.history, key, std::move(summary)))
                        return false;
                      shell::save_store(shell);
                      cx.notify();
                      return true;
                    });
}

void set_job_transcription_progress(Summaries& summaries, const SummaryJobKey& key, float progress,
                                    kit::Context<Summaries>& cx) {
  auto job = summaries.summary_jobs.find(key);
  if (job == summaries.summary_jobs.end()) return;
  // The whole stage is replaced, so a model name left from another stage does not linger.
  job->second.stage =
      SummaryStage{.kind = SummaryStage::Kind::Transcribing, .progress = progress, .model = {}};
  cx.notify();
}

// The transcript is stored whether or not the job, or even the Summaries entity, still exists;
// only the stage change depends on them.
void transcription_result_to_shell(kit::App& app, const kit::WeakEntity<Summaries>& summaries,
                                   const SummaryJobKey& key, std::vector<store::SaidLine> lines,
                                   std::string writer) {
  // Kept first, so a summary tab drawn after the stage change already shows the transcript.
  (void)store_call_transcript(app, key.past_call(), std::move(lines));
  (void)app.update_weak(summaries, [&](Summaries& s, kit::Context<Summaries>& cx) {
    auto job = s.summary_jobs.find(key);
    if (job == s.summary_jobs.end()) return;
    job->second.stage = SummaryStage{
        .kind = SummaryStage::Kind::Writing, .progress = 0, .model = std::move(writer)};
    cx.notify();
  });
}

// The error follows a fixed lead-in: "stopped" becomes "Couldn't transcribe the recording:
// stopped".
void transcription_failed(Summaries& summaries, const SummaryJobKey& key, const std::string& error,
                          kit::Context<Summaries>& cx) {
  summaries::fail_summary_job(summaries, key, kCouldNotTranscribeText + error, cx);
}

void transcription_nobody_heard(Summaries& summaries, const SummaryJobKey& key,
                                kit::Context<Summaries>& cx) {
  summaries::fail_summary_job(summaries, key, summaries::kNobodyHeardText, cx);
}

void finish_summary_job(kit::App& app, const kit::WeakEntity<Summaries>& summaries,
                        const SummaryJobKey& key, std::string by, std::optional<std::string> effort,
                        orvix_core::summarize::LlmResult<orvix_core::summarize::Summary> outcome) {
  // Filled inside the Summaries update and stored after it has ended. It stays empty when the
  // entity is gone, the job was cancelled or the model failed, and then nothing is saved.
  std::optional<store::Summary> summary;
  (void)app.update_weak(summaries, [&](Summaries& s, kit::Context<Summaries>& cx) {
    // A job cancelled meanwhile leaves no trace.
    auto node = s.summary_jobs.extract(key);
    // extract() has taken the job out of the map, but the node keeps it alive until this update
    // returns, so its task can still be detached. An absent key gives an empty node.
    if (node.empty()) return;
    // The job's task is the caller itself: it ends on its own once this returns.
    node.mapped().task.detach();
    if (!outcome) {
      const std::string text = outcome.error().text();
      logging::logger(logging::Target::Summaries)->warn("summary: {}", text);
      s.summary_outcomes[key] = text;
    } else {
      summary = store::Summary{
          .text = std::move(outcome->text),
          .by = std::move(by),
          .model = std::move(outcome->model),
          .effort = std::move(effort),
          .made = s.deps ? s.deps->now() : 0,
      };
    }
    // Needed for both outcomes, since the job has left the map either way.
    cx.notify();
  });
  if (summary) (void)store_call_summary(app, key.past_call(), std::move(*summary));
}

}  // namespace orvix_desktop::summaries
