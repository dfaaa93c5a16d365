/*
 * Turns a past call's recordings into transcript lines for its summary job. transcribe_recordings
 * builds a request from recording_sources, starts the transcription with a wake callback, and then
 * alternates between emptying the event queue and sleeping until the next wake. Progress events go
 * to the Summaries entity. A result passes through said_lines to the shell and back to the
 * awaiting job, while a failure, silence or a vanished entity yields nullopt. Leaving the
 * coroutine by any route destroys HeldTranscription, which cancels the work.
 */
#include "apps/desktop/src/state/summaries/recording_step.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "apps/desktop/src/state/call/recording_files.h"
#include "apps/desktop/src/state/models/model_catalogue.h"
#include "apps/desktop/src/state/models/model_status.h"
#include "apps/desktop/src/state/summaries/job_results.h"
#include "core/models/models_folder.h"
#include "core/record/recording_files.h"
#include "core/speech_session/recorded_speech.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/async/wake_gate.h"
#include "platform/speech/local_engine.h"

namespace orvix_desktop::summaries {
namespace {

namespace fs = std::filesystem;
namespace recorded = orvix_core::recorded;
namespace store = orvix_core::store;

// Marks a voices folder whose recording did not finish writing it.
constexpr const char* kIncompleteMarker = ".incomplete";

// The running transcription as the task holds it: letting go gives it up.
class HeldTranscription {
 public:
  HeldTranscription(recorded::RecordingTranscription job, std::shared_ptr<kit::WakeGate> gate)
      : job_(std::move(job)), gate_(std::move(gate)) {}
  // A copy would cancel the shared job when it died, while the other holder still waited for it.
  // Declaring this also leaves the class without an implicit move.
  HeldTranscription(const HeldTranscription&) = delete;
  // Runs on each way out of transcribe_recordings, and also when the suspended task is dropped,
  // because destroying a coroutine frame destroys its locals. After a finished transcription the
  // flag is set too, when the result has already been taken.
  ~HeldTranscription() {
    job_.cancel->store(true);
    gate_->close();
  }
  [[nodiscard]] std::optional<recorded::RecordedEvent> next() { return job_.events->try_receive(); }
  [[nodiscard]] bool ended() const { return job_.events->closed(); }

 private:
  recorded::RecordingTranscription job_;
  std::shared_ptr<kit::WakeGate> gate_;
};

// The default for SummariesDeps::transcribe_recording, with the same signature so that either can
// be called. Each transcription makes its own engine, whose ownership passes to the opener.
recorded::RecordingTranscription start_on_this_computer(
    recorded::RecordingTranscriptionRequest request, std::function<void()> wake) {
  std::shared_ptr<::speech::Engine> engine = ::speech::make_local_engine();
  return recorded::spawn_recording_transcription(
      std::move(request), orvix_core::speech_session::recorded_speech_opener(std::move(engine)),
      std::move(wake));
}

// Compared as folders: "a//b/" names the folder "a/b".
fs::path folder_name(const std::string& text) {
  fs::path path = fs::path(text).lexically_normal();
  // Normalising keeps one trailing slash: "a//b/" becomes "a/b/", whose file name is empty, and
  // its parent is then "a/b". The root has no file name either and stays as it is.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path;
}

// Compares the text alone, without asking the disk, so two names that reach one folder through a
// symlink count as different.
bool names_same_folder(const std::string& a, const std::string& b) {
  return folder_name(a) == folder_name(b);
}

}  // namespace

// Decides for each recording separately, so one call can mix voice files from one recording with
// the plain file of another. Sources keep the order of call.recordings, and each carries its
// recording's start time.
std::vector<recorded::RecordingSource> recording_sources(const store::HistoryItem& call) {
  std::vector<recorded::RecordingSource> sources;
  for (const store::RecordingFile& recording : call.recordings) {
    const std::int64_t start_ms = recording.start_ms();
    bool voices_given = false;
    if (recording.voices) {
      std::error_code error;
      const fs::path folder(*recording.voices);
      // The overload with an error code reports a failed check as a status instead of throwing.
      // symlink_status looks at the marker itself, so one that is a dangling link still counts.
      const bool incomplete = fs::exists(fs::symlink_status(folder / kIncompleteMarker, error));
      bool shared = false;
      for (const store::RecordingFile& other : call.recordings) {
        // Entries are told apart by address, not by content, so two recordings with equal fields
        // still count as two. With voices "r/v" and "r/v/" both are marked shared and both fall
        // back to their own file; otherwise the folder's files would be listed twice, once with
        // each start time.
        if (&other != &recording && other.voices &&
            names_same_folder(*other.voices, *recording.voices)) {
          shared = true;
        }
      }
      if (!incomplete && !shared) {
        orvix_core::record::RecordingListing listing(folder);
        while (auto file = orvix_core::record::next_recording_file(listing)) {
          sources.push_back({call::recording_title(file->string()), *file, start_ms});
          // Set per file found and not per folder, so a folder that lists nothing still leads to
          // the recording's own file below.
          voices_given = true;
        }
      }
    }
    if (!voices_given) sources.push_back({"", recording.path, start_ms});
  }
  return sources;
}

std::vector<store::SaidLine> said_lines(const std::vector<recorded::RecordedLine>& lines,
                                        const std::string& display_name) {
  std::vector<store::SaidLine> out;
  out.reserve(lines.size());
  for (const recorded::RecordedLine& line : lines) {
    out.push_back(
        {.at_ms = static_cast<std::int64_t>(std::min<std::uint64_t>(line.at_ms, INT64_MAX)),
         .who = line.speaker.empty() ? "Recording" : line.speaker,
         .mine = !line.speaker.empty() && line.speaker == display_name,
         .text = line.text});
  }
  return out;
}

// Everything but `app` is taken by value, because the coroutine outlives the caller's arguments
// across its waits; `app` must outlive the task.
kit::Task<std::optional<std::vector<store::SaidLine>>> transcribe_recordings(
    kit::App& app, kit::WeakEntity<Summaries> weak, SummaryJobKey key, store::HistoryItem call,
    store::TranscriptionSettings transcription, std::string display_name, std::string writer,
    std::shared_ptr<const SummariesDeps> deps) {
  // Checks that the job is still listed, so a job cancelled in the meantime gets no failure text.
  // Capturing by reference is enough since the lambda is called only from this coroutine's own
  // body.
  auto fail = [&](std::string text) {
    app.update_weak(weak, [&](Summaries& s, kit::Context<Summaries>& cx) {
      if (s.summary_jobs.contains(key)) transcription_failed(s, key, text, cx);
    });
  };
  auto folder = orvix_core::models::models_dir();
  if (!folder) {
    fail(folder.error().text());
    co_return std::nullopt;
  }
  recorded::RecordingTranscriptionRequest request{
      .model = models::speech_model_in_use(models::model_catalogue(), transcription),
      .voice_activity = models::model_catalogue().voice_activity,
      .models_dir = std::move(*folder),
      .language = transcription.language,
      .sources = recording_sources(call),
      .turns = deps->transcription_turns};

  auto [tx, rx] = kit::make_channel<kit::Wake>(app.executor());
  auto gate = std::make_shared<kit::WakeGate>(std::move(tx));
  // The callback owns a share of the gate, so the transcription's thread can still call it after
  // this task has gone.
  auto wake = [gate] { gate->wake(); };
  auto start = deps->transcribe_recording ? deps->transcribe_recording : start_on_this_computer;
  HeldTranscription running(start(std::move(request), std::move(wake)), gate);
  while (true) {
    // Empties the queue before sleeping, so several messages behind a single wake are all handled.
    while (auto event = running.next()) {
      if (const auto* progress = std::get_if<recorded::Progress>(&*event)) {
        const float done = progress->done;
        const bool alive = app.update_weak(weak, [&](Summaries& s, kit::Context<Summaries>& cx) {
          set_job_transcription_progress(s, key, done, cx);
        });
        // With the entity gone nobody is left to tell, so the job ends silently, and leaving here
        // cancels the transcription.
        if (!alive) co_return std::nullopt;
      } else if (const auto* failed = std::get_if<recorded::Failed>(&*event)) {
        fail(failed->text);
        co_return std::nullopt;
      } else {
        // Transcribed is the alternative left after the two tests above; std::get would throw for
        // any other.
        auto lines = said_lines(std::get<recorded::Transcribed>(*event).lines, display_name);
        // A finished transcription without lines ends the job here, so the summarizer is not asked
        // about an empty transcript.
        if (lines.empty()) {
          app.update_weak(weak, [&](Summaries& s, kit::Context<Summaries>& cx) {
            if (s.summary_jobs.contains(key)) transcription_nobody_heard(s, key, cx);
          });
          co_return std::nullopt;
        }
        transcription_result_to_shell(app, weak, key, lines, std::move(writer));
        co_return lines;
      }
    }
    // Asked after the queue has given nothing, so a result already waiting there is read before
    // the end is acted on.
    if (running.ended()) {
      fail("stopped");  // the transcription gave up without a word
      co_return std::nullopt;
    }
    // What the wake carries is ignored: the loop looks at the events themselves, so a needless
    // wake costs one empty pass.
    auto woken = rx.recv();
    (void)co_await woken;
  }
}

}  // namespace orvix_desktop::summaries
