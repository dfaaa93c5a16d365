// The summary job of one past call: it takes copies of the call and the settings when it starts,
// sends the call's transcript to the summarizer model, and stores the answer as the call's
// summary (only with that very call: the job's key carries the call's end time too). Its
// running stage and its failure live in the Summaries entity (summaries.h).
//
// Usage (main thread): the summary tab's "Summarize" runs
//   app.update(summaries_entity(app), [&](Summaries& s, auto& cx) { start_summary_job(s, key, cx);
//   });
// and "Cancel" runs `cancel_summary_job`. Log target "orvix_desktop::summaries".
#pragma once

#include <string>

#include "apps/desktop/src/state/summaries/summaries.h"
#include "core/store/history.h"
#include "core/summarize/chat.h"

namespace orvix_desktop::summaries {

// Starts a job for the call unless one runs; fails it at once without a summarizer.
void start_summary_job(Summaries& summaries, const SummaryJobKey& key, kit::Context<Summaries>& cx);

// The prompt's facts of a call: name, "{day}, {hh:mm}", length, people (the user first) and
// the transcript as "[{time}] {who}: {text}" lines.
[[nodiscard]] orvix_core::summarize::SummaryPromptInput summary_prompt_input(
    const orvix_core::store::HistoryItem& call, const std::string& display_name,
    const std::string& instructions);

// "{} s" under a minute, "{} h {} min" from an hour on, else "{} min".
[[nodiscard]] std::string call_length_text(std::uint64_t seconds);

}  // namespace orvix_desktop::summaries
