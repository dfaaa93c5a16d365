// The summary job's first step for a past call without a transcript: its recordings are
// transcribed on this computer, the transcript is kept with the call, and the job goes on to
// write the summary from it.
//
// Usage (inside the job's task, main thread):
//   auto heard = co_await transcribe_recordings(app, weak, job_key, call, transcription,
//                                              display_name, writer, deps);
//   if (!heard) co_return;   // the job ended: failed, nobody heard, or the entity went
//
// The transcription runs on its own thread ("stt-recorded"); its progress becomes the job's
// "Transcribing" stage. Dropping the task sets the transcription's cancel flag.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/summaries/summaries.h"
#include "core/recorded/recording_transcription.h"
#include "core/store/history.h"
#include "core/store/settings.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::summaries {

// The audio files of the call's recordings, in stored order: each person's voice file of a
// recording's own voices folder (complete, not shared with another recording of the call), else
// the recording's file with no speaker.
[[nodiscard]] std::vector<orvix_core::recorded::RecordingSource> recording_sources(
    const orvix_core::store::HistoryItem& call);

// The transcript lines of the heard recording: a line without speaker is the "Recording"'s,
// one whose speaker is the user's display name is the user's own.
[[nodiscard]] std::vector<orvix_core::store::SaidLine> said_lines(
    const std::vector<orvix_core::recorded::RecordedLine>& lines, const std::string& display_name);

// Transcribes the call's recordings for the job of `key` and keeps the transcript with the
// call, moving the job on to `writer` writing; the lines, or none when the job ended here.
[[nodiscard]] kit::Task<std::optional<std::vector<orvix_core::store::SaidLine>>>
transcribe_recordings(kit::App& app, kit::WeakEntity<Summaries> weak, SummaryJobKey key,
                      orvix_core::store::HistoryItem call,
                      orvix_core::store::TranscriptionSettings transcription,
                      std::string display_name, std::string writer,
                      std::shared_ptr<const SummariesDeps> deps);

}  // namespace orvix_desktop::summaries
