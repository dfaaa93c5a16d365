#include "core/call/transcribe_feed.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace orvix_core::call {
namespace {

constexpr std::uint64_t kUnixEpochTicks = 116'444'736'000'000'000;
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// The running feed: its queue (closing it ends the feed) and its thread.
class TranscribeFeed final : public RunningTranscriber {
 public:
  TranscribeFeed(std::shared_ptr<TapQueue> queue, std::uint64_t generation)
      : queue_(std::move(queue)), generation_(generation) {}
  ~TranscribeFeed() override {
    close_input();
    if (thread_.joinable()) thread_.detach();  // it ends by itself once the queue is drained
  }

  void start(std::thread thread) { thread_ = std::move(thread); }
  std::uint64_t generation() const override { return generation_; }
  void close_input() override { queue_->close(); }
  void finish_blocking() override {
    close_input();
    if (thread_.joinable()) thread_.join();
  }

 private:
  const std::shared_ptr<TapQueue> queue_;
  const std::uint64_t generation_;
  std::thread thread_;
};

// Thread "transcribe-feed": every chunk into the session until the subscription ends, then the
// session is closed, which delivers the last final lines.
void run_transcribe_feed(std::unique_ptr<TapSubscription> subscription,
                         std::unique_ptr<SpeechTranscriber> session, std::string identity) {
  pthread_setname_np(pthread_self(), "transcribe-feed");
  const auto queue = subscription->queue();
  while (auto chunk = queue->receive()) {
    session->feed(chunk->speaker ? *chunk->speaker : identity, chunk->samples);
  }
  subscription.reset();
  session->close();
}

}  // namespace

std::uint64_t unix_ms_from_ticks_1601(std::uint64_t ticks) {
  if (ticks < kUnixEpochTicks) return 0;
  const std::uint64_t x = ticks - kUnixEpochTicks;
  return x / kTicksPerSecond * 1000 + x % kTicksPerSecond / 10'000;
}

std::expected<std::unique_ptr<SpeechTranscriber>, std::string> open_call_transcriber(
    const OpenSpeechTranscriber& open, const TranscriberRequest& request, std::string identity,
    std::shared_ptr<LineChannel> lines, EventSender events) {
  // The line channel closes when the sink goes (the session ended or never opened), which
  // ends the task that sends the lines.
  struct CloseOnDrop {
    std::shared_ptr<LineChannel> lines;
    ~CloseOnDrop() { lines->close(); }
  };
  auto outlet = std::make_shared<CloseOnDrop>();
  outlet->lines = lines;
  if (!open) return std::unexpected("speech recognition is not available on this computer");
  auto sink = [identity = std::move(identity), lines = std::move(lines), outlet = std::move(outlet),
               events = std::move(events)](HeardSpeech heard) {
    TranscriptLine line{.id = heard.id,
                        .speaker = std::move(heard.speaker),
                        .at_ms = unix_ms_from_ticks_1601(heard.at),
                        .text = std::move(heard.text),
                        .done = heard.done,
                        .by = identity};
    // A closed channel means the start lost: what the session still says goes nowhere.
    if (!lines->try_send(line)) return;
    (void)events.send(event::Line{std::move(line), false});
  };
  return open(request, std::move(sink));
}

std::expected<std::unique_ptr<RunningTranscriber>, std::string> spawn_transcribe_feed(
    std::unique_ptr<TapSubscription> subscription, std::unique_ptr<SpeechTranscriber> session,
    std::string identity, std::uint64_t generation) {
  auto feed = std::make_unique<TranscribeFeed>(subscription->queue(), generation);
  try {
    feed->start(std::thread(run_transcribe_feed, std::move(subscription), std::move(session),
                            std::move(identity)));
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("transcription thread: ") + e.what());
  }
  return feed;
}

}  // namespace orvix_core::call
