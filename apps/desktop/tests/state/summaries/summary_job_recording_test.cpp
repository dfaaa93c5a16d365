// The summary job of a past call without a transcript: which files of its recordings are
// transcribed, how the heard lines become the call's transcript, and the job's way through
// progress, the stored transcript and the summary, its failures and a cancel; then a spoken
// recording through this computer's speech models up to the summary request.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/summaries/recording_step.h"
#include "apps/desktop/src/state/summaries/summaries.h"
#include "apps/desktop/src/state/summaries/summary_job.h"
#include "apps/desktop/tests/state/summaries/recording_provider.h"
#include "core/speech_session/recorded_speech.h"
#include "core/testing/recorded_audio_file.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace orvix_desktop::summaries {
namespace {

namespace fs = std::filesystem;
namespace recorded = orvix_core::recorded;
namespace store = orvix_core::store;
namespace summarize = orvix_core::summarize;

// A folder on disk for one test, removed with everything in it when the object goes out of scope.
// Its name holds the process id and the test's name, so tests running side by side do not share
// one. It needs a running test: outside of one, current_test_info() is null.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("orvix-summary-rec-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Makes the folders on the way, so asking for voices/Ann.m4a is enough to create voices. The
  // default text is no audio, which will do where only names are looked at.
  fs::path file(const std::string& name, const std::string& text = "x") const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name) << text;
    return path_ / name;
  }

 private:
  fs::path path_;
};

// Voices are used only from a folder that is complete, has voice files and belongs to a single
// recording; otherwise the recording's own file stands in, without a speaker name.
TEST(RecordingSources, EachVoiceOfACompleteOwnFolderElseTheWholeRecording) {
  TempFolder dir;
  // Of these four, notes.txt and loud.M4A must not turn up as voices: the ending has to be .m4a in
  // small letters. Bob.2.m4a shows that just the last ending is cut off, which leaves Bob.2 as the
  // name.
  dir.file("voices/Ann.m4a");
  dir.file("voices/Bob.2.m4a");
  dir.file("voices/notes.txt");
  dir.file("voices/loud.M4A");
  dir.file("half/Cy.m4a");
  // The .incomplete file is what marks this folder as still being written; without it Cy would
  // count as a voice.
  dir.file("half/.incomplete");
  dir.file("shared/Dee.m4a");
  fs::create_directories(dir.path() / "empty");
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  struct Case {
    const char* name;
    std::vector<store::RecordingFile> recordings;
    std::vector<recorded::RecordingSource> sources;  // sorted by path
  };
  // Offsets come out in milliseconds: at = 7 gives 7000, at = 60 gives 60000, and at_ms = 7250
  // wins over at = 7 in the same recording. In the shared case the second path ends in a slash, so
  // the comparison has to see past the spelling; otherwise Dee's voice would be transcribed for
  // both recordings.
  const Case cases[] = {
      {"no voices folder: the file, from `at` in seconds",
       {{.path = "/r/a.m4a", .at = 7}},
       {{"", "/r/a.m4a", 7000}}},
      {"its own voices folder: each voice, named by its file, from `at_ms`",
       {{.path = "/r/a.m4a", .at = 7, .at_ms = 7250, .voices = at("voices")}},
       {{"Ann", at("voices/Ann.m4a"), 7250}, {"Bob.2", at("voices/Bob.2.m4a"), 7250}}},
      {"a folder still being written",
       {{.path = "/r/a.m4a", .voices = at("half")}},
       {{"", "/r/a.m4a", 0}}},
      {"a folder named by two recordings (spelt differently)",
       {{.path = "/r/a.m4a", .voices = at("shared")},
        {.path = "/r/b.m4a", .at = 60, .voices = at("shared") + "/"}},
       {{"", "/r/a.m4a", 0}, {"", "/r/b.m4a", 60000}}},
      {"an empty or missing folder",
       {{.path = "/r/a.m4a", .voices = at("empty")}, {.path = "/r/b.m4a", .voices = at("gone")}},
       {{"", "/r/a.m4a", 0}, {"", "/r/b.m4a", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store::HistoryItem call;
    call.recordings = c.recordings;
    auto sources = recording_sources(call);
    // Reading a folder gives its files in no fixed order, so the result is sorted before it is
    // compared.
    std::ranges::sort(sources, {}, &recorded::RecordingSource::path);
    EXPECT_EQ(sources, c.sources);
  }
}

TEST(RecordingSources, HeardLinesBecomeTheCallsTranscript) {
  // A line without a speaker is given to Recording. The flag is true for Ann's line because Ann is
  // the name passed to said_lines.
  const std::vector<recorded::RecordedLine> heard{
      {"", "welcome all", 0}, {"Ann", "hi", 1500}, {"Bob", "hello Ann", 2500}};
  const std::vector<store::SaidLine> said{{0, "Recording", false, "welcome all"},
                                          {1500, "Ann", true, "hi"},
                                          {2500, "Bob", false, "hello Ann"}};
  EXPECT_EQ(said_lines(heard, "Ann"), said);
}

// A transcription the test drives: it keeps each request and the job's channel and flag.
struct ScriptedTranscription {
  // The job holds shared pointers, so this copy reaches the same channel and cancel flag as the
  // one handed out. A test can therefore send events, or look at the flag, after the summary job
  // has ended.
  struct Started {
    recorded::RecordingTranscriptionRequest request;
    recorded::RecordingTranscription job;
  };
  std::vector<Started> started;

  // Nothing is transcribed here: the job stays open until the test sends an event or closes the
  // channel. The wake callback goes into the channel, so that an event can wake the summary job.
  auto fn() {
    return [this](recorded::RecordingTranscriptionRequest request, std::function<void()> wake) {
      recorded::RecordingTranscription job{
          std::make_shared<recorded::RecordedChannel>(std::move(wake)),
          std::make_shared<std::atomic<bool>>(false)};
      started.push_back({std::move(request), job});
      return job;
    };
  }
  recorded::RecordedChannel& events() { return *started.back().job.events; }
};

class RecordingSummaryJob : public ::testing::Test {
 protected:
  // The call is left without a transcript, which is what makes the job turn to the recording. The
  // recording begins 3 s into the call, so the request must name 3000 ms.
  RecordingSummaryJob() {
    shell::Shell shell;
    shell.session.name = "Ann";
    shell.store.summaries.providers = {
        {.id = "openai", .models = {{.id = 1, .model = "gpt-5", .effort = "high"}}}};
    shell.store.transcription.language = "en";
    store::HistoryItem item;
    item.room_id = "room";
    item.room_name = "Standup";
    item.started = 1000;
    item.ended_ms = 1500;
    item.duration_secs = 65;
    item.people = {"Bob"};
    item.recordings = {{.path = "/r/call.m4a", .at = 3, .duration_secs = 60}};
    shell.store.history = {item};
    app_.set_global(shell::GlobalShell{app_.insert(std::move(shell))});
  }
  // Must run before start, update or summaries, which use the entity made here; each test passes
  // its own transcription.
  void install(SummariesDeps::TranscribeRecording transcribe) {
    entity_ = install_summaries_entity(app_, {.credentials = nullptr,
                                              .summarize = provider_.fn(executor_),
                                              .now = [] { return std::uint64_t{4242}; },
                                              .transcribe_recording = std::move(transcribe)});
  }
  void update(const std::function<void(Summaries&, kit::Context<Summaries>&)>& fn) {
    app_.update(*entity_, [&](Summaries& s, kit::Context<Summaries>& cx) { fn(s, cx); });
    executor_.run_until_idle();
  }
  void start() {
    update([&](Summaries& s, auto& cx) { start_summary_job(s, key_, cx); });
  }
  const store::HistoryItem& call() { return app_.read(shell::global_shell(app_)).store.history[0]; }
  const Summaries& summaries() { return app_.read(*entity_); }
  // Empty when no job is listed for the call, be it not started, finished, failed or cancelled.
  std::optional<SummaryStage> stage() {
    auto it = summaries().summary_jobs.find(key_);
    if (it == summaries().summary_jobs.end()) return std::nullopt;
    return it->second.stage;
  }

  kit::testing::FakeExecutor executor_;
  kit::App app_{{.executor = executor_}};
  testing::RecordingProvider provider_;
  ScriptedTranscription transcription_;
  std::optional<kit::Entity<Summaries>> entity_;
  const SummaryJobKey key_{"room", 1000, 1500};
};

TEST_F(RecordingSummaryJob, TranscribesWithProgressKeepsTheTranscriptThenWritesTheSummary) {
  install(transcription_.fn());
  start();
  ASSERT_EQ(transcription_.started.size(), 1u);
  const auto& request = transcription_.started[0].request;
  EXPECT_EQ(request.language, "en");
  EXPECT_EQ(request.sources, (std::vector<recorded::RecordingSource>{{"", "/r/call.m4a", 3000}}));
  EXPECT_EQ(stage(), (SummaryStage{SummaryStage::Kind::Transcribing, 0, {}}));

  transcription_.events().send(recorded::Progress{0.25f});
  executor_.run_until_idle();
  EXPECT_EQ(stage(), (SummaryStage{SummaryStage::Kind::Transcribing, 0.25f, {}}));
  EXPECT_TRUE(provider_.requests.empty());

  // The line's time already counts from the start of the call and is stored as it is: 3200 stays
  // 3200, without the source's 3000 added again. One drain then carries the job from the stored
  // transcript to the waiting summary request.
  transcription_.events().send(recorded::Transcribed{{{"", "good morning", 3200}}});
  executor_.run_until_idle();
  EXPECT_EQ(call().transcript,
            (std::vector<store::SaidLine>{{3200, "Recording", false, "good morning"}}));
  EXPECT_EQ(stage(), (SummaryStage{SummaryStage::Kind::Writing, 0, "gpt-5"}));
  ASSERT_EQ(provider_.requests.size(), 1u);
  EXPECT_NE(provider_.requests[0].prompt.user.find("Recording: good morning"), std::string::npos);

  provider_.requests[0].answer->send(summarize::Summary{"- they met", "gpt-5"});
  executor_.run_until_idle();
  ASSERT_TRUE(call().summary);
  EXPECT_EQ(call().summary->text, "- they met");
  EXPECT_FALSE(stage());
  EXPECT_FALSE(summaries().summary_outcomes.contains(key_));
}

// The cases run one after another on the same call. That works because none leaves a transcript
// behind, so each start goes to the recording again, and the outcome of the case before does not
// block it.
TEST_F(RecordingSummaryJob, WhatEndsTheJobWhileTranscribing) {
  install(transcription_.fn());
  struct Case {
    const char* name;
    std::function<void(recorded::RecordedChannel&)> ends;
    std::string outcome;
  };
  // Closing the channel without a result counts as a failure with the reason "stopped". A result
  // without lines is no failure of the transcription, so its text stands without the prefix.
  const Case cases[] = {
      {"a failure",
       [](auto& events) { events.send(recorded::Failed{"call.m4a: decoding: bad data"}); },
       "Couldn't transcribe the recording: call.m4a: decoding: bad data"},
      {"an end without a word", [](auto& events) { events.close_sender(); },
       "Couldn't transcribe the recording: stopped"},
      {"nobody heard", [](auto& events) { events.send(recorded::Transcribed{}); },
       kNobodyHeardText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    c.ends(transcription_.events());
    executor_.run_until_idle();
    EXPECT_FALSE(stage());
    EXPECT_EQ(summaries().summary_outcomes.at(key_), c.outcome);
    EXPECT_TRUE(call().transcript.empty());
    EXPECT_TRUE(provider_.requests.empty());
    EXPECT_TRUE(transcription_.started.back().job.cancel->load()) << "let go when the job ends";
  }
}

TEST_F(RecordingSummaryJob, ACancelGivesUpTheTranscriptionAndKeepsNothing) {
  install(transcription_.fn());
  start();
  update([&](Summaries& s, auto& cx) { cancel_summary_job(s, key_, cx); });
  EXPECT_TRUE(transcription_.started[0].job.cancel->load());
  // The result comes after the cancel; it must neither be stored nor lead to a summary request.
  transcription_.events().send(recorded::Transcribed{{{"", "late words", 0}}});
  executor_.run_until_idle();
  EXPECT_TRUE(call().transcript.empty());
  EXPECT_FALSE(summaries().summary_outcomes.contains(key_));
  EXPECT_TRUE(provider_.requests.empty());
}

bool has_any_word(const std::string& text, std::initializer_list<const char*> words) {
  return std::ranges::any_of(words,
                             [&](const char* w) { return text.find(w) != std::string::npos; });
}

TEST_F(RecordingSummaryJob, ASpokenRecordingIsHeardOnThisComputerAndSummarised) {
  const auto vad = speech::testing::built_vad_model();
  const auto english = speech::testing::built_english_model();
  if (!vad || !english) GTEST_SKIP() << "the build could not make the speech models";
  auto spoken = speech::testing::speak("Good morning everyone, welcome to the meeting.", 48000);
  ASSERT_TRUE(spoken) << spoken.error();
  // Half a second of silence, 24000 samples at 48000 a second, goes before the speech and one
  // second after it. With the recording 3 s into the call, the line should start near 3000 + 500 =
  // 3500 ms.
  std::vector<float> audio(48000 / 2, 0.0f);
  audio.insert(audio.end(), spoken->begin(), spoken->end());
  audio.insert(audio.end(), 48000, 0.0f);
  TempFolder dir;
  const auto path = dir.path() / "call.m4a";
  auto written = orvix_core::testing::write_m4a(path, audio, 48000);
  ASSERT_TRUE(written) << written.error();
  app_.update(shell::global_shell(app_), [&](shell::Shell& shell, kit::Context<shell::Shell>&) {
    shell.store.history[0].recordings[0].path = path.string();
  });
  // The speech models of the build stand in for the downloaded ones.
  install([&](recorded::RecordingTranscriptionRequest request, std::function<void()> wake) {
    // The folder is taken from the vad path and only the bare name from the english one, so both
    // models must lie in the same folder.
    request.models_dir = vad->parent_path();
    request.model.file = english->filename().string();
    return recorded::spawn_recording_transcription(
        std::move(request),
        orvix_core::speech_session::recorded_speech_opener(speech::make_local_engine()),
        std::move(wake));
  });
  start();
  std::vector<float> progress;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The transcription goes on outside the fake executor, so the loop drains it again and again and
  // sleeps in between. It ends when the summary is asked for, when the job is gone after a
  // failure, or after 60 s, so a stuck job does not keep it waiting.
  while (provider_.requests.empty() && stage() && std::chrono::steady_clock::now() < deadline) {
    executor_.run_until_idle();
    if (auto now = stage(); now && now->kind == SummaryStage::Kind::Transcribing) {
      // Only a changed value is kept, so two entries prove that the progress moved.
      if (progress.empty() || progress.back() != now->progress) progress.push_back(now->progress);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(provider_.requests.size(), 1u) << summaries().summary_outcomes.begin()->second;
  EXPECT_GE(progress.size(), 2u) << "the stage moved on while the recording was heard";
  ASSERT_EQ(call().transcript.size(), 1u);
  const auto& line = call().transcript[0];
  EXPECT_EQ(line.who, "Recording");
  EXPECT_TRUE(has_any_word(line.text, {"morning", "everyone", "welcome", "come", "meeting"}))
      << line.text;
  EXPECT_NEAR(static_cast<double>(line.at_ms), 3500, 500) << "3 s into the call, then 0.5 s";
  EXPECT_NE(provider_.requests[0].prompt.user.find("Recording: " + line.text), std::string::npos);
}

}  // namespace
}  // namespace orvix_desktop::summaries
