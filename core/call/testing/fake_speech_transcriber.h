// A speech session for the call engine's tests: remembers the voices fed to it, lets the test
// say lines as if it had heard them, and can hold its opening until the test lets it go.
//
//   auto speech = std::make_shared<FakeSpeech>();
//   Engine::start({..., .open_transcriber = speech->opener()});
//   speech->hear({.speaker = "alice", .text = "hello", .id = 1, .done = true});
//
// Thread-safe: the engine opens, feeds and closes it on its own threads.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/call/speech_transcriber.h"

namespace orvix_core::call::testing {

class FakeSpeech : public std::enable_shared_from_this<FakeSpeech> {
 public:
  OpenSpeechTranscriber opener() {
    return [self = shared_from_this()](
               const TranscriberRequest& request,
               HeardSink sink) -> std::expected<std::unique_ptr<SpeechTranscriber>, std::string> {
      return self->open(request, std::move(sink));
    };
  }

  // Openings wait until `release_open` while held.
  void hold_open() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release_open() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // A line the session still delivers while it closes (the end of a sentence in progress).
  void say_on_close(HeardSpeech line) {
    std::lock_guard lock(mutex_);
    last_words_ = std::move(line);
  }
  void fail_open(std::string error) {
    std::lock_guard lock(mutex_);
    open_error_ = std::move(error);
  }

  // A line heard by the open session; false without one.
  bool hear(HeardSpeech line) {
    HeardSink sink;
    {
      std::lock_guard lock(mutex_);
      sink = sink_;
    }
    if (!sink) return false;
    sink(std::move(line));
    return true;
  }

  [[nodiscard]] int opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
  }
  [[nodiscard]] bool open_now() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(sink_);
  }
  [[nodiscard]] std::vector<TranscriberRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Samples fed so far per voice, and the first sample of each voice.
  [[nodiscard]] std::map<std::string, std::size_t> fed() const {
    std::lock_guard lock(mutex_);
    return fed_;
  }
  [[nodiscard]] std::map<std::string, float> first_sample() const {
    std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  class Session final : public SpeechTranscriber {
   public:
    explicit Session(std::shared_ptr<FakeSpeech> speech) : speech_(std::move(speech)) {}
    ~Session() override { close(); }
    void feed(std::string_view speaker, std::span<const float> samples) override {
      std::lock_guard lock(speech_->mutex_);
      auto [it, fresh] = speech_->fed_.try_emplace(std::string(speaker), 0);
      if (fresh && !samples.empty()) speech_->first_[std::string(speaker)] = samples.front();
      it->second += samples.size();
    }
    void close() override {
      HeardSink released;
      std::optional<HeardSpeech> last;
      {
        std::lock_guard lock(speech_->mutex_);
        released = std::move(speech_->sink_);
        speech_->sink_ = nullptr;
        last = std::exchange(speech_->last_words_, std::nullopt);
      }
      if (released && last) released(std::move(*last));
    }

   private:
    std::shared_ptr<FakeSpeech> speech_;
  };

  std::expected<std::unique_ptr<SpeechTranscriber>, std::string> open(
      const TranscriberRequest& request, HeardSink sink) {
    std::unique_lock lock(mutex_);
    ++opens_;
    requests_.push_back(request);
    changed_.wait(lock, [this] { return !held_; });
    if (!open_error_.empty()) return std::unexpected(open_error_);
    sink_ = std::move(sink);
    return std::make_unique<Session>(shared_from_this());
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::string open_error_;
  int opens_ = 0;
  std::vector<TranscriberRequest> requests_;
  HeardSink sink_;
  std::optional<HeardSpeech> last_words_;
  std::map<std::string, std::size_t> fed_;
  std::map<std::string, float> first_;
};

}  // namespace orvix_core::call::testing
