// What a summary job's results do to the Summaries entity, the Shell's history and the store
// file, including jobs cancelled and past calls removed while the job ran.

#include "apps/desktop/src/state/summaries/job_results.h"
#include "apps/desktop/tests/support/written_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "apps/desktop/src/state/shell/shell.h"
#include "core/store/store_file.h"
#include "core/testing/test_folder.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::summaries {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace store = orvix_core::store;
namespace summarize = orvix_core::summarize;

// Calls the result functions directly on a hand-made Shell with two past calls, so no model or
// recording is involved. The first call has no transcript and the second has a live one, which are
// the two cases a late transcript can meet.
class JobResults : public ::testing::Test {
 protected:
  JobResults() {
    shell::Shell shell;
    // Only the path is set here and no file is made, so a file found there later proves that the
    // code under test saved.
    shell.store_file = dir_ / "local.json";
    shell.store.history = {past_call("r-1", 1000, 5000, {}),
                           past_call("r-2", 2000, 9000, {{0, "Bob", false, "live line"}})};
    app_.set_global(shell::GlobalShell{app_.insert(std::move(shell))});
    // The fixed clock is what lets a test compare a stored summary whole, its time of making
    // included.
    summaries_ = summaries::install_summaries_entity(
        app_, {.credentials = nullptr, .summarize = {}, .now = [] { return std::uint64_t{4242}; }});
    watch_ = app_.observe(summaries_->id(), [this](kit::App&) { ++notified_; });
  }
  // The writer must be done before folder_ is destroyed along with the other members.
  ~JobResults() override { desktop_test::wait_for_store_writes(app_); }

  static store::HistoryItem past_call(std::string room, std::uint64_t started, std::uint64_t ended,
                                      std::vector<store::SaidLine> lines) {
    store::HistoryItem item;
    item.room_id = std::move(room);
    item.started = started;
    item.ended_ms = ended;
    item.transcript = std::move(lines);
    return item;
  }

  // A running job for `key`, its task waiting for good.
  void add_job(const SummaryJobKey& key, SummaryStage stage) {
    update([&](Summaries& s, kit::Context<Summaries>&) {
      // The lambda captures nothing and takes the executor by reference, so the coroutine refers
      // only to executor_, which outlives the job. Running until idle leaves the fake clock where
      // it is, so the one-hour sleep does not end.
      auto wait = [](kit::Executor& e) -> kit::Task<void> { co_await kit::sleep(e, 1h); };
      s.summary_jobs[key] = SummaryJob{stage, app_.spawn(wait(executor_))};
    });
  }
  template <class F>
  void update(F&& fn) {
    // The change itself is made synchronously; the run afterwards lets any tasks it started finish
    // before the test checks.
    app_.update(*summaries_, [&](Summaries& s, kit::Context<Summaries>& cx) { fn(s, cx); });
    executor_.run_until_idle();
  }
  const Summaries& summaries() { return app_.read(*summaries_); }
  // Index 0 is r-1 and 1 is r-2 until a call is erased. The reference points into the Shell's
  // history, so don't hold it across a change to that list.
  const store::HistoryItem& call(std::size_t i) {
    return app_.read(shell::global_shell(app_)).store.history.at(i);
  }
  // Empty when there is no file, which the tests use as the sign that nothing was saved.
  std::optional<store::Store> on_disk() {
    return desktop_test::written_store(app_, dir_ / "local.json");
  }
  void finish(const SummaryJobKey& key, summarize::LlmResult<summarize::Summary> outcome) {
    // The provider and effort given here are the ones expected later in the stored summary's by
    // and effort.
    finish_summary_job(app_, summaries_->downgrade(), key, "OpenAI", "high", std::move(outcome));
    executor_.run_until_idle();
  }

  // Declared first so that it is destroyed last, after the App; dir_ refers into it and must
  // follow it.
  const orvix_core::testing::TestFolder folder_{"orvix-job-results"};
  const fs::path& dir_ = folder_.path();
  kit::testing::FakeExecutor executor_;
  kit::App app_{{.executor = executor_}};
  std::optional<kit::Entity<Summaries>> summaries_;
  kit::Subscription watch_;
  int notified_ = 0;
  // Room, start and end must equal those given to past_call in the constructor, since a result
  // finds its call by them.
  const SummaryJobKey first_{"r-1", 1000, 5000};
  const SummaryJobKey second_{"r-2", 2000, 9000};
};

TEST_F(JobResults, TranscriptFillsOnlyAnEmptyTranscriptThenTheJobWrites) {
  add_job(first_, {.kind = SummaryStage::Kind::Transcribing, .progress = 0, .model = {}});
  add_job(second_, {.kind = SummaryStage::Kind::Transcribing, .progress = 0, .model = {}});

  update([&](Summaries& s, auto& cx) { set_job_transcription_progress(s, first_, 0.5f, cx); });
  EXPECT_EQ(summaries().summary_jobs.at(first_).stage.progress, 0.5f);
  // Taken after the first progress change, so only a notification caused by the unknown key could
  // raise the count.
  const int before = notified_;
  update([&](Summaries& s, auto& cx) {
    set_job_transcription_progress(s, SummaryJobKey{"gone", 1, 1}, 0.9f, cx);
  });
  EXPECT_EQ(notified_, before) << "no job, no redraw";

  transcription_result_to_shell(app_, summaries_->downgrade(), first_,
                                {{1200, "Ann", true, "from the recording"}}, "gpt-5");
  executor_.run_until_idle();
  ASSERT_EQ(call(0).transcript.size(), 1u);
  EXPECT_EQ(call(0).transcript[0].text, "from the recording");
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->history.at(0).transcript.size(), 1u) << "saved at once";
  // The whole stage is compared: progress went to 0.5 above and must be back at 0 for the writing
  // stage, with the model now filled in.
  EXPECT_EQ(summaries().summary_jobs.at(first_).stage,
            (SummaryStage{.kind = SummaryStage::Kind::Writing, .progress = 0, .model = "gpt-5"}));

  // The live call's own transcript stays.
  fs::remove(dir_ / "local.json");
  // The file of the first save has just been removed, so if it is still absent afterwards, no
  // second save was made. The job moves on to writing even though its transcript was not used.
  transcription_result_to_shell(app_, summaries_->downgrade(), second_,
                                {{0, "Bob", false, "recorded line"}}, "gpt-5");
  executor_.run_until_idle();
  EXPECT_EQ(call(1).transcript.at(0).text, "live line");
  EXPECT_FALSE(on_disk()) << "nothing changed, nothing written";
  EXPECT_EQ(summaries().summary_jobs.at(second_).stage.kind, SummaryStage::Kind::Writing);
}

TEST_F(JobResults, TranscriptOfAJobNoLongerRunningStillFillsTheCall) {
  // No job was added, as if it had been cancelled during transcription. The transcript belongs to
  // the call, not to the job, so it is kept, unlike a late summary.
  transcription_result_to_shell(app_, summaries_->downgrade(), first_, {{0, "Ann", true, "late"}},
                                "gpt-5");
  executor_.run_until_idle();
  EXPECT_EQ(call(0).transcript.size(), 1u);
  EXPECT_TRUE(summaries().summary_jobs.empty()) << "no job state is made for it";
}

TEST_F(JobResults, FailuresEndTheJobAndReplaceTheEarlierText) {
  add_job(first_, {.kind = SummaryStage::Kind::Transcribing, .progress = 0, .model = {}});
  update([&](Summaries& s, auto& cx) { transcription_failed(s, first_, "stopped", cx); });
  EXPECT_FALSE(summaries().summary_jobs.contains(first_));
  EXPECT_EQ(summaries().summary_outcomes.at(first_), "Couldn't transcribe the recording: stopped");
  // The job ended with the failure above, so this also shows that an outcome is recorded without a
  // job and replaces the previous text under the same key.
  update([&](Summaries& s, auto& cx) { transcription_nobody_heard(s, first_, cx); });
  EXPECT_EQ(summaries().summary_outcomes.at(first_), "Nobody could be heard in the recording.");

  add_job(first_, {.kind = SummaryStage::Kind::Writing, .progress = 0, .model = "gpt-5"});
  // A model error is kept word for word, while a transcription failure gets a sentence in front of
  // it.
  finish(first_, std::unexpected(summarize::LlmError("the provider refused the key")));
  EXPECT_FALSE(summaries().summary_jobs.contains(first_));
  EXPECT_EQ(summaries().summary_outcomes.at(first_), "the provider refused the key");
  EXPECT_FALSE(call(0).summary);
}

TEST_F(JobResults, SummaryIsKeptWithItsCallAndReplacesAnOlderOne) {
  add_job(first_, {.kind = SummaryStage::Kind::Writing, .progress = 0, .model = "gpt-5"});
  finish(first_, summarize::Summary{.text = "Decided: ship.", .model = "gpt-5-2025"});
  EXPECT_TRUE(summaries().summary_jobs.empty());
  // The model is the one named in the answer, gpt-5-2025, not the gpt-5 of the job's stage. The
  // time comes from the fixture's clock.
  const store::Summary expected{.text = "Decided: ship.",
                                .by = "OpenAI",
                                .model = "gpt-5-2025",
                                .effort = "high",
                                .made = 4242};
  EXPECT_EQ(call(0).summary, expected);
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->history.at(0).summary, expected);

  // With the first file gone, the text read below can only come from a second save.
  fs::remove(dir_ / "local.json");
  add_job(first_, {.kind = SummaryStage::Kind::Writing, .progress = 0, .model = "gpt-5"});
  finish(first_, summarize::Summary{.text = "Decided: wait.", .model = "gpt-5-2025"});
  EXPECT_EQ(call(0).summary->text, "Decided: wait.");
  EXPECT_EQ(on_disk()->history.at(0).summary->text, "Decided: wait.") << "written again";
}

TEST_F(JobResults, CancelledJobOrRemovedCallKeepsNothing) {
  // Cancelled while the model was writing: the late answer is dropped without a trace.
  add_job(first_, {.kind = SummaryStage::Kind::Writing, .progress = 0, .model = "gpt-5"});
  update([&](Summaries& s, auto& cx) { summaries::cancel_summary_job(s, first_, cx); });
  // The call is still in the history here, so it is the missing job alone that makes the answer be
  // dropped.
  finish(first_, summarize::Summary{.text = "late", .model = "gpt-5"});
  EXPECT_FALSE(call(0).summary);
  EXPECT_FALSE(summaries().summary_outcomes.contains(first_));
  // An error takes another path than a summary and must be dropped as well, or a cancelled job
  // would still show a failure.
  finish(first_, std::unexpected(summarize::LlmError("late failure")));
  EXPECT_FALSE(summaries().summary_outcomes.contains(first_));

  // The past call left the history while its job ran.
  add_job(first_, {.kind = SummaryStage::Kind::Writing, .progress = 0, .model = "gpt-5"});
  // Erasing r-1 moves r-2 to index 0, so a result stored by position would land on the wrong call.
  app_.update(shell::global_shell(app_), [](shell::Shell& s, kit::Context<shell::Shell>&) {
    s.store.history.erase(s.store.history.begin());
  });
  // The job has to end although its summary has nowhere to go, or it would stay listed as running.
  finish(first_, summarize::Summary{.text = "orphan", .model = "gpt-5"});
  EXPECT_TRUE(summaries().summary_jobs.empty());
  // Nothing earlier in this test may have saved either, so this covers the cancelled job's answers
  // too.
  EXPECT_FALSE(on_disk());
  // The false result tells the caller that no call in the history matched the key.
  EXPECT_FALSE(summaries::store_call_transcript(app_, first_.past_call(), {{0, "Ann", true, "x"}}));
}

}  // namespace
}  // namespace orvix_desktop::summaries
