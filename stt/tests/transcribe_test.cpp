#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "stt/transcribe.h"

namespace orvix_stt {
namespace {

// What the recogniser was asked: which utterance each decode call was for and whether it
// started a decode afresh. Outlives the session, which the worker drops when it ends.
struct Asked {
  struct Call {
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
  explicit RecordingSession(std::shared_ptr<Asked> asked) : asked_(std::move(asked)) {}

  std::expected<speech::RunResult, speech::EngineError> run(std::span<const float>,
                                                            const speech::RunOptions&) override {
    return speech::RunResult{"whole"};
  }
  std::expected<speech::RunResult, speech::EngineError> run_growing(
      std::uint64_t id, std::span<const float> samples, bool last,
      const speech::RunOptions&) override {
    {
      std::lock_guard lock(asked_->mutex);
      asked_->calls.push_back({id, samples.size(), id != open_});
    }
    open_ = last ? 0 : id;
    asked_->seen.notify_all();
    return speech::RunResult{"words"};
  }

 private:
  std::shared_ptr<Asked> asked_;
  std::uint64_t open_ = 0;
};

QueuedUtterance said(std::uint64_t id, std::size_t samples, bool done) {
  return {std::make_shared<const std::string>("voice " + std::to_string(id)),
          std::vector<float>(samples), {}, id, done};
}

// Two people speak at once: the worker stays with the utterance it is decoding, so each is
// decoded from its start once; the other's waits and is decoded in one pass when the first ends.
TEST(TranscriptionWorker, VoicesSpeakingAtOnceAreEachDecodedOnce) {
  auto queue = std::make_shared<UtteranceQueue>();
  auto asked = std::make_shared<Asked>();
  std::vector<HeardLine> lines;
  std::thread worker([&] {
    run_transcription_worker(WorkerContext{.model = nullptr,
                                           .session = std::make_unique<RecordingSession>(asked),
                                           .options = {},
                                           .queue = queue,
                                           .sink = [&](HeardLine line) { lines.push_back(line); }});
  });
  queue->put(said(1, 100, false));
  asked->wait_for_calls(1);
  queue->put(said(2, 100, false));
  queue->put(said(1, 200, false));
  queue->put(said(2, 300, true));
  queue->put(said(1, 300, true));
  queue->close();
  worker.join();

  const auto calls = asked->calls;
  // (A newer entry may replace a queued one of its utterance, so how many calls the first
  // voice takes depends on the worker's pace; the order and the fresh starts do not.)
  ASSERT_GE(calls.size(), 3u);
  const auto second = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.id == 2; });
  ASSERT_EQ(second, calls.end() - 1) << "the second voice waits for the first to end";
  EXPECT_EQ(second->samples, 300u) << "and is decoded in one pass";
  EXPECT_EQ((second - 1)->id, 1u);
  EXPECT_EQ((second - 1)->samples, 300u);
  const auto fresh = std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.fresh; });
  EXPECT_EQ(fresh, 2) << "each utterance is started once";
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().done);
  EXPECT_EQ(lines.back().speaker, "voice 2");
}

}  // namespace
}  // namespace orvix_stt
