/*
 * Runs the summary of one past call from the request to the stored answer. start_summary_job
 * checks that no job runs, finds the call and the summarizer, copies what the job needs and spawns
 * run_summary_job. That coroutine transcribes the recordings if the call has no transcript, reads
 * the API key in the background, builds the prompt and awaits the model. The entry in summary_jobs
 * owns the task, so erasing it stops the job at its next wait.
 */
#include "apps/desktop/src/state/summaries/summary_job.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/summaries/job_results.h"
#include "apps/desktop/src/state/summaries/recording_step.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "core/store/history_list.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"

namespace orvix_desktop::summaries {
namespace {

namespace store = orvix_core::store;
namespace summarize = orvix_core::summarize;

// What a job copies when it starts; it never reads the store again until it stores its answer.
struct JobCopies {
  SummaryJobKey key;
  store::HistoryItem call;
  FoundSummarizer summarizer;
  std::string instructions;
  std::string display_name;
  store::TranscriptionSettings transcription;
};

// The steps run strictly in turn, since the prompt needs the transcript and the request needs the
// key. Parameters are held by value because the frame outlives start_summary_job.
kit::Task<void> run_summary_job(kit::WeakEntity<Summaries> weak, kit::App& app, JobCopies job,
                                std::shared_ptr<const SummariesDeps> deps) {
  if (job.call.transcript.empty()) {
    // The recordings are heard first; their transcript is kept with the call on the way.
    auto transcribing = transcribe_recordings(
        app, weak, job.key, job.call, job.transcription, job.display_name,
        std::string(orvix_core::text::trim_white_space(job.summarizer.model)), deps);
    auto heard = co_await std::move(transcribing);
    // Empty means transcribe_recordings has already reported the end of the job, or that nobody is
    // left to tell.
    if (!heard) co_return;
    // Goes into the job's own copy of the call, from which the prompt is built below.
    job.call.transcript = std::move(*heard);
  }
  // The key is read off the main thread: the keyring may take its time.
  // (Named before the await: g++ 12 mishandles init-captures inside a co_await expression.)
  auto read_key = [store = deps->credentials, id = std::string(job.summarizer.provider->id),
                   base = job.summarizer.base_url] {
    // Runs on a background thread, so it captures its own strings and a share of the store. No
    // store, or no key in it, is not a failure here: the request is then made without a key.
    return store ? load_provider_key(*store, id, base) : std::optional<std::string>();
  };
  auto reading = kit::background(app.executor(), std::move(read_key));
  std::optional<std::string> api_key = co_await reading;
  summarize::ProviderConnection connection =
      build_summarizer_connection(job.summarizer, std::move(api_key));
  const summarize::SummaryPrompt prompt = summarize::build_summary_prompt(
      summary_prompt_input(job.call, job.display_name, job.instructions));
  auto summarizing = deps->summarize(connection, prompt);
  auto answer = co_await summarizing;

  // Success and failure take the same way out: `answer` is passed on unopened.
  finish_summary_job(app, weak, job.key, std::string(job.summarizer.provider->label),
                     job.summarizer.effort, std::move(answer));
}

}  // namespace

// Units are cut off, not rounded: 59 gives "59 s", 119 gives "1 min", 3599 gives "59 min" and 7384
// gives "2 h 3 min".
std::string call_length_text(std::uint64_t d) {
  if (d < 60) return fmt::format("{} s", d);
  if (d >= 3600) return fmt::format("{} h {} min", d / 3600, (d % 3600) / 60);
  return fmt::format("{} min", d / 60);
}

summarize::SummaryPromptInput summary_prompt_input(const store::HistoryItem& call,
                                                   const std::string& display_name,
                                                   const std::string& instructions) {
  const auto started = static_cast<std::int64_t>(call.started);
  summarize::SummaryPromptInput input;
  input.call_name = call.room_name;
  input.when =
      fmt::format("{}, {}", call::format_day_label(started), local_time::clock_text(started));
  input.length = call_length_text(call.duration_secs);
  input.people.push_back(display_name);
  input.people.insert(input.people.end(), call.people.begin(), call.people.end());
  for (const store::SaidLine& line : call.transcript) {
    // The break goes in front of each line but the first, so the transcript does not end in an
    // empty line.
    if (!input.transcript.empty()) input.transcript += '\n';
    // The user's own lines carry the display name passed in, not the stored `who`, so they match
    // the first entry of `people`.
    input.transcript +=
        fmt::format("[{}] {}: {}", call::format_clock_or_elapsed(started, line.at_ms),
                    line.mine ? display_name : line.who, line.text);
  }
  input.instructions = instructions;
  return input;
}

void start_summary_job(Summaries& summaries, const SummaryJobKey& key,
                       kit::Context<Summaries>& cx) {
  if (summaries.summary_jobs.contains(key)) return;
  // Clears the last failure before anything else can end the start, so an old text does not stand
  // beside a new attempt.
  summaries.summary_outcomes.erase(key);
  kit::App& app = cx.app();
  const shell::Shell& shell = app.read(shell::global_shell(app));
  const store::HistoryItem* call = nullptr;
  for (const store::HistoryItem& item : shell.store.history) {  // newest first
    // A key with ended_ms 0 leaves the end open and takes the first match: with two calls of one
    // room and start, ended at 300 and 200 and listed in that order, it picks the one ended at
    // 300.
    if (item.room_id == key.room_id && item.started == key.started &&
        (key.ended_ms == 0 || item.ended_ms == key.ended_ms)) {
      call = &item;
      break;
    }
  }
  // The call is no longer in the history, so the start ends without a job or a failure text.
  if (call == nullptr) return;
  const store::SummarySettings& settings = shell.store.summaries;
  std::optional<FoundSummarizer> found;
  if (auto id = summarizer_in_use(settings)) found = find_summarizer_model(settings.providers, *id);
  // Covers both cases: no model is set up at all, or the chosen one belongs to a provider the
  // catalogue does not know.
  if (!found) {
    fail_summary_job(summaries, key, kNoSummarizerText, cx);
    return;
  }
  // run_summary_job makes the same test on its copy of the call, so the stage shown first matches
  // the step that runs first.
  const bool transcribe_first = call->transcript.empty();
  SummaryStage stage{
      .kind = transcribe_first ? SummaryStage::Kind::Transcribing : SummaryStage::Kind::Writing,
      .progress = 0,
      .model = transcribe_first ? std::string()
                                : std::string(orvix_core::text::trim_white_space(found->model))};
  // `call` and `settings` point into the shell's store, which can change while the job waits,
  // hence the copies. `found` is moved from here, so the stage above has to read its model first.
  JobCopies job{key,
                *call,
                std::move(*found),
                settings.instructions,
                shell.session.name,
                shell.store.transcription};
  auto task = app.spawn(run_summary_job(cx.weak_entity(), app, std::move(job), summaries.deps));
  // Filed under the key exactly as it was asked for, even with ended_ms 0, so cancelling needs
  // that same key.
  summaries.summary_jobs[key] = SummaryJob{std::move(stage), std::move(task)};
  cx.notify();
}

}  // namespace orvix_desktop::summaries
