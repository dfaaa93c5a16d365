// What a summary job hands back to the main thread: its progress and stage on the Summaries
// entity, its failure texts, and the transcript and summary it keeps with the past call.
//
// Usage (from the job's task, main thread, outside any update):
//   app.update(summaries, [&](Summaries& s, auto& cx) { set_job_transcription_progress(s, key,
//   0.4f, cx); }); finish_summary_job(app, weak_summaries, key, "OpenAI", effort,
//   std::move(answer));
//
// A job cancelled meanwhile (its key no longer in `summary_jobs`) leaves no stage, no failure and
// no summary behind; a transcript still fills the past call's empty one. A past call removed
// from the history meanwhile takes nothing. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/summaries/summaries.h"
#include "core/store/history.h"
#include "core/store/history_list.h"
#include "core/summarize/chat.h"
#include "core/summarize/transport.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/entity.h"

namespace kit {
class App;
}

namespace orvix_desktop::summaries {

inline constexpr const char* kCouldNotTranscribeText = "Couldn't transcribe the recording: ";

// ---- the Shell: both save the store at once and notify when they changed the past call
// Gives the past call the lines when it has no transcript yet. True when it did.
bool store_call_transcript(kit::App& app, const orvix_core::store::PastCallKey& key,
                           std::vector<orvix_core::store::SaidLine> lines);
// Gives the past call the summary, replacing an older one. True when it did.
bool store_call_summary(kit::App& app, const orvix_core::store::PastCallKey& key,
                        orvix_core::store::Summary summary);

// ---- the Summaries entity
// The job, when it still runs, is transcribing the recording; notifies only then.
void set_job_transcription_progress(summaries::Summaries& summaries,
                                    const summaries::SummaryJobKey& key, float progress,
                                    kit::Context<summaries::Summaries>& cx);
// The recording's transcript: kept with the past call first, then the job (if it still runs)
// moves on to `writer` writing the summary.
void transcription_result_to_shell(kit::App& app,
                                   const kit::WeakEntity<summaries::Summaries>& summaries,
                                   const summaries::SummaryJobKey& key,
                                   std::vector<orvix_core::store::SaidLine> lines,
                                   std::string writer);
// The recording could not be transcribed ("stopped" when the transcription ended without a
// word), or it held no speech: the job ends with the text shown on the summary tab.
void transcription_failed(summaries::Summaries& summaries, const summaries::SummaryJobKey& key,
                          const std::string& error, kit::Context<summaries::Summaries>& cx);
void transcription_nobody_heard(summaries::Summaries& summaries,
                                const summaries::SummaryJobKey& key,
                                kit::Context<summaries::Summaries>& cx);
// The language model's answer: the job leaves `summary_jobs`; an error is logged and becomes
// the call's failure text, a summary (by `by`, made now) is kept with the past call. Nothing
// happens when the job was cancelled meanwhile.
void finish_summary_job(kit::App& app, const kit::WeakEntity<summaries::Summaries>& summaries,
                        const summaries::SummaryJobKey& key, std::string by,
                        std::optional<std::string> effort,
                        orvix_core::summarize::LlmResult<orvix_core::summarize::Summary> outcome);

}  // namespace orvix_desktop::summaries
