// The application-wide state of summaries: the running summary jobs of past calls, the failure
// text of each call's last job, and which providers have an API key in the credential store.
//
// Usage (main thread):
//   kit::Entity<Summaries> entity = summaries_entity(app);
//   app.update(entity, [&](Summaries& s, kit::Context<Summaries>& cx) {
//     start_summary_job(s, key, cx);   // summary_job.h
//   });
//
// One entity per application, kept in a global and made on first use. A job's entry holds its
// task: removing the entry drops the task, which stops the job at its next wait. Key states are
// a cache of the credential store, read on a background thread the first time a provider is
// asked for and rewritten by whoever writes or deletes a key. Nothing here is saved.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/recorded/recording_transcription.h"
#include "core/store/history_list.h"
#include "core/summarize/chat.h"
#include "core/summarize/transport.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/async/task.h"
#include "platform/linux/credentials/credential_store.h"

namespace kit {
class App;
}

namespace orvix_desktop::summaries {

// Names one past call. `ended_ms` tells apart two calls of a room with the same start, so a
// summary is only ever stored with the call it was asked for.
struct SummaryJobKey {
  std::string room_id;
  std::uint64_t started = 0;
  std::uint64_t ended_ms = 0;
  auto operator<=>(const SummaryJobKey&) const = default;
  [[nodiscard]] orvix_core::store::PastCallKey past_call() const {
    return {room_id, started, ended_ms};
  }
};

struct SummaryStage {
  enum class Kind : std::uint8_t { Transcribing, Writing };
  Kind kind = Kind::Writing;
  float progress = 0;  // Transcribing
  std::string model;   // Writing: the requested model id
  bool operator==(const SummaryStage&) const = default;
};

struct SummaryJob {
  SummaryStage stage;
  kit::TaskHandle<void> task;
};

struct KeyState {
  enum class Kind : std::uint8_t { NoKey, Stored, StoredFor };
  Kind kind = Kind::NoKey;
  std::string address;  // StoredFor ("custom" only)
  bool operator==(const KeyState&) const = default;
};

// The seams of summaries; tests pass a recording provider and an in-memory store.
struct SummariesDeps {
  // The credential store; null when the program runs without a keyring.
  std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials;
  // Runs one summary request and gives the model's answer. The real one sends it on the
  // "orvix-http" runtime; dropping the task aborts the request.
  std::function<kit::Task<orvix_core::summarize::LlmResult<orvix_core::summarize::Summary>>(
      orvix_core::summarize::ProviderConnection, orvix_core::summarize::SummaryPrompt)>
      summarize;
  // The system clock in Unix seconds (when a summary was made).
  std::function<std::uint64_t()> now;
  // Starts the transcription of a past call's recordings; `wake` runs on its thread after each
  // message and at its end. Unset: this computer's speech models hear them.
  using TranscribeRecording = std::function<orvix_core::recorded::RecordingTranscription(
      orvix_core::recorded::RecordingTranscriptionRequest, std::function<void()> wake)>;
  TranscribeRecording transcribe_recording;
  // The turns the App's recording transcriptions take: one at a time.
  std::shared_ptr<orvix_core::recorded::TranscriptionTurns> transcription_turns =
      std::make_shared<orvix_core::recorded::TranscriptionTurns>();
};

struct Summaries {
  std::map<SummaryJobKey, SummaryJob> summary_jobs;
  std::map<SummaryJobKey, std::string> summary_outcomes;
  std::map<std::string, KeyState> key_states;
  std::set<std::string> key_reads;  // providers whose key state is being read
  std::shared_ptr<const SummariesDeps> deps;
};

[[nodiscard]] kit::Entity<Summaries> summaries_entity(kit::App& app);
// Makes the global entity with `deps` (tests); call before `summaries_entity`.
kit::Entity<Summaries> install_summaries_entity(kit::App& app, SummariesDeps deps);

// The cached key state; the first call for a provider starts a background read of the store
// and gives NoKey until it is in (the entity then notifies).
[[nodiscard]] KeyState provider_key_state(Summaries& summaries, std::string_view provider_id,
                                          kit::Context<Summaries>& cx);
void set_key_state(Summaries& summaries, std::string_view provider_id, KeyState state,
                   kit::Context<Summaries>& cx);

// Stops the call's job, if one runs; its last failure text stays.
void cancel_summary_job(Summaries& summaries, const SummaryJobKey& key,
                        kit::Context<Summaries>& cx);
// The failure texts of a job that could not start, and of one whose recording held no speech.
inline constexpr const char* kNoSummarizerText = "Set up a model for summaries in Settings first.";
inline constexpr const char* kNobodyHeardText = "Nobody could be heard in the recording.";

// Ends the call's job (if any) with a failure text the summary tab shows.
void fail_summary_job(Summaries& summaries, const SummaryJobKey& key, std::string text,
                      kit::Context<Summaries>& cx);

}  // namespace orvix_desktop::summaries
