#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stt/transcribe.h"

namespace orvix_stt {
namespace {

// What the recogniser was asked: which decoder each decode call went to, for which utterance,
// and whether it started a decode afresh. Outlives the decoders, which the worker drops when it
// ends.
struct Asked {
  struct Call {
    int decoder;
    std::uint64_t id;
    std::size_t samples;
    bool fresh;
  };

  void wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return calls.size() >= count; });
  }

  std::mutex mutex;
  std::condition_variable seen;
  std::vector<Call> calls;  // guarded by mutex
};

class RecordingSession final : public speech::DecodingSession {
 public:
  RecordingSession(std::shared_ptr<Asked> asked, int number)
      : asked_(std::move(asked)), number_(number) {}

  std::expected<speech::RunResult, speech::EngineError> run(std::span<const float>,
                                                            const speech::RunOptions&) override {
    return speech::RunResult{"whole"};
  }
  std::expected<speech::RunResult, speech::EngineError> run_growing(
      std::uint64_t id, std::span<const float> samples, bool last,
      const speech::RunOptions&) override {
    {
      std::lock_guard lock(asked_->mutex);
      asked_->calls.push_back({number_, id, samples.size(), id != open_});
    }
    open_ = last ? 0 : id;
    asked_->seen.notify_all();
    return speech::RunResult{"words"};
  }

 private:
  std::shared_ptr<Asked> asked_;
  const int number_;
  std::uint64_t open_ = 0;
};

// Makes numbered recording decoders, or fails to once `fail` is set.
class RecordingModel final : public speech::Model {
 public:
  RecordingModel(std::shared_ptr<Asked> asked, bool fail) : asked_(std::move(asked)), fail_(fail) {}
  std::string name() const override { return "recording"; }
  std::string device_name() const override { return "test"; }
  std::vector<std::string> languages() const override { return {}; }
  std::expected<std::unique_ptr<speech::DecodingSession>, speech::EngineError> make_session()
      override {
    if (fail_)
      return std::unexpected(speech::EngineError{"session init", speech::Status::BackendFailure});
    return std::make_unique<RecordingSession>(asked_, ++made_);
  }
  std::expected<std::unique_ptr<speech::VadStream>, speech::EngineError> make_vad_stream()
      override {
    return std::unexpected(speech::EngineError{"vad session init", speech::Status::WrongModelKind});
  }

 private:
  std::shared_ptr<Asked> asked_;
  const bool fail_;
  int made_ = 0;  // the first decoder, handed in, is number 0
};

QueuedUtterance said(const std::string& voice, std::uint64_t id, std::size_t samples, bool done) {
  return {std::make_shared<const std::string>(voice), std::vector<float>(samples), {}, id, done};
}

// Runs a worker with up to `most` decoders, hands it `entries` one at a time (each once the one
// before has been decoded, as interims come about a second apart in a call), and returns every
// decode call and line.
struct Run {
  std::vector<Asked::Call> calls;
  std::vector<HeardLine> lines;
};
Run run_worker(const std::vector<QueuedUtterance>& entries, std::size_t most,
               bool model_fails = false) {
  auto queue = std::make_shared<UtteranceQueue>();
  auto asked = std::make_shared<Asked>();
  Run run;
  std::thread worker([&] {
    run_transcription_worker(
        WorkerContext{.model = std::make_shared<RecordingModel>(asked, model_fails),
                      .session = std::make_unique<RecordingSession>(asked, 0),
                      .options = {},
                      .queue = queue,
                      .sink = [&](HeardLine line) { run.lines.push_back(line); },
                      .max_decoders = most});
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    queue->put(entries[i]);
    asked->wait_for_calls(i + 1);
  }
  queue->close();
  worker.join();
  run.calls = asked->calls;
  return run;
}

// Two people speak at once: each is decoded as they speak by a decoder of their own, so both
// get interims while the other is still talking, and neither utterance is ever started over.
TEST(TranscriptionWorker, VoicesSpeakingAtOnceAreEachDecodedLiveByTheirOwnDecoder) {
  const auto run =
      run_worker({said("ann", 1, 100, false), said("bo", 2, 100, false), said("ann", 1, 200, false),
                  said("bo", 2, 200, false), said("ann", 1, 300, true), said("bo", 2, 300, true)},
                 kMaxVoiceDecoders);
  ASSERT_EQ(run.calls.size(), 6u);
  for (std::size_t i = 0; i < run.calls.size(); ++i) {
    const auto& call = run.calls[i];
    EXPECT_EQ(call.id, i % 2 == 0 ? 1u : 2u) << "in the order they were said";
    EXPECT_EQ(call.decoder, call.id == 1 ? 0 : 1) << "each voice on a decoder of its own";
    EXPECT_EQ(call.fresh, i < 2) << "each utterance started once, call " << i;
    EXPECT_EQ(call.samples, (i / 2 + 1) * 100);
  }
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_FALSE(run.lines[3].done) << "the second voice's interim came before the first's final";
  EXPECT_EQ(run.lines[3].speaker, "bo");
  EXPECT_TRUE(run.lines.back().done);
}

// Beyond the most decoders, a new voice takes over the decoder used longest ago that has no
// utterance open; a voice in mid-utterance keeps its own. With no decoder to be had from the
// model, the voices share the first one, each utterance restarted when another came between.
TEST(TranscriptionWorker, ANewVoiceBeyondTheMostDecodersTakesAnIdleOne) {
  const std::vector<QueuedUtterance> said_in_turn = {
      said("ann", 1, 100, true), said("bo", 2, 100, false), said("cy", 3, 100, false),
      said("bo", 2, 200, true), said("cy", 3, 200, true)};
  struct Case {
    const char* what;
    bool model_fails;
    std::vector<int> decoders;
    std::vector<bool> fresh;
  };
  const std::vector<Case> cases = {
      {"two decoders", false, {0, 1, 0, 1, 0}, {true, true, true, false, false}},
      {"no decoder but the first", true, {0, 0, 0, 0, 0}, {true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    const auto run = run_worker(said_in_turn, 2, c.model_fails);
    ASSERT_EQ(run.calls.size(), said_in_turn.size()) << c.what;
    for (std::size_t i = 0; i < run.calls.size(); ++i) {
      EXPECT_EQ(run.calls[i].decoder, c.decoders[i]) << c.what << ", call " << i;
      EXPECT_EQ(run.calls[i].fresh, c.fresh[i]) << c.what << ", call " << i;
    }
    const auto finals = std::count_if(run.lines.begin(), run.lines.end(),
                                      [](const HeardLine& line) { return line.done; });
    EXPECT_EQ(finals, 3) << c.what << ": every utterance ends with its final line";
  }
}

}  // namespace
}  // namespace orvix_stt
