// Sound for the end-to-end test on the session's PulseAudio server: a null sink per microphone
// and per speaker, speech made with espeak-ng played into a microphone, and how loud what
// reaches a speaker is.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace desktop_test {

// A null sink loaded for the test and unloaded with it. Programs record from its monitor
// ("<name>.monitor") or play into it.
class NullSink {
 public:
  explicit NullSink(std::string name);
  ~NullSink();
  NullSink(const NullSink&) = delete;

  [[nodiscard]] bool loaded() const { return module_.has_value(); }
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] std::string monitor() const { return name_ + ".monitor"; }

 private:
  std::string name_;
  std::optional<std::string> module_;
};

// Writes `text` spoken by espeak-ng into a WAV file; false when espeak-ng is missing or failed.
bool make_speech(const std::filesystem::path& wav, const std::string& text);

// Plays a WAV file into a sink again and again until destroyed.
class SpeechLoop {
 public:
  SpeechLoop(std::filesystem::path wav, std::string sink);
  ~SpeechLoop();
  SpeechLoop(const SpeechLoop&) = delete;

 private:
  std::atomic<bool> playing_{true};
  std::thread thread_;
};

// The loudest sample (of 32767) recorded from `source` within `limit`; stops early once a
// sample reaches `enough`.
int loudest_heard(const std::string& source, std::chrono::milliseconds limit, int enough);

}  // namespace desktop_test
