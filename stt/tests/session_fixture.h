// Shared pieces of the session tests: a fake engine whose voice activity follows the level of
// a frame, a line collector, a log capture and a feeder of steady 48 kHz levels.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/speech/log.h"
#include "platform/speech/testing/fake_engine.h"
#include "stt/session.h"

namespace orvix_stt::testing {

inline constexpr float kSpeech = 0.5f;  // a level the fake hears as speech
inline constexpr float kQuiet = 0.01f;  // audible, but not speech

class Lines {
 public:
  LineSink sink() {
    return [this](HeardLine line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
      changed_.notify_all();
    };
  }
  // Waits (a few seconds at most, in case of a fault) until `count` lines are there.
  std::vector<HeardLine> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return lines_.size() >= count; });
    return lines_;
  }
  std::vector<HeardLine> all() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HeardLine> lines_;
};

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    sink_->set_pattern("%l %v");
    auto& log = speech::log();
    previous_ = log.level();
    log.set_level(spdlog::level::debug);
    log.sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = speech::log().sinks();
    std::erase(sinks, sink_);
    speech::log().set_level(previous_);
  }
  bool contains(const std::string& text) {
    for (const auto& line : sink_->last_formatted()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines() { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  spdlog::level::level_enum previous_;
};

// A fake engine that hears a frame as speech when its mean level is above 0.3.
inline std::shared_ptr<speech::testing::FakeEngine> level_engine() {
  auto engine = std::make_shared<speech::testing::FakeEngine>();
  engine->script().probability = [](std::span<const float> frame) {
    float sum = 0;
    for (float v : frame) sum += v;
    return sum / float(frame.size()) > 0.3f ? 0.9f : 0.1f;
  };
  return engine;
}

inline SttConfig fake_config(std::optional<std::string> language = std::nullopt) {
  return {"/models/fake-asr.gguf", "/models/silero-vad-v6.2-F32.gguf", std::move(language)};
}

// Polls a condition that another thread makes true soon; gives up after a few seconds.
inline bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// Feeds `ms` milliseconds of a steady level in 10 ms chunks.
inline void feed_level(SttSession& session, const std::string& speaker, float level, int ms) {
  std::vector<float> chunk(480, level);
  for (int t = 0; t < ms; t += 10) feed_voice_audio(session, speaker, chunk);
}

}  // namespace orvix_stt::testing
