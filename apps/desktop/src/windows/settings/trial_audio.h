// The voice trial's audio: the bounded channel of sample runs from its source (a WAV file
// played in real time, or the microphone) to the trial's thread, the reading of a fake
// microphone's WAV file, and the player that paces it.
//
// Usage:
//   auto runs = std::make_shared<SampleRunChannel>();
//   auto samples = read_trial_wav("/tmp/voice.wav");           // or "not a WAV"
//   std::thread(play_samples, std::move(*samples), runs, stop, kRunPace).detach();
//   while (auto got = runs->receive_for(100ms)) ...            // on the trial's thread
//   runs->close_receiver();                                    // the source then ends
//
// Threads: one source thread sends, the trial's thread receives; every member of the channel
// is thread-safe. The samples are mono 32-bit floats at 48 kHz.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace orvix_desktop::settings {

inline constexpr std::size_t kRunSamples = 480;  // 10 ms at 48 kHz
inline constexpr std::size_t kRunQueue = 64;     // runs a source may be ahead of the trial
inline constexpr std::chrono::milliseconds kRunPace{10};
// A trial plays at most 30 seconds (5.8 MB of samples); a fake microphone file is read up to
// this size and anything after it is never played anyway.
inline constexpr std::uintmax_t kMaxTrialWavBytes = 64u << 20;

class SampleRunChannel {
 public:
  // Waits while the channel holds `kRunQueue` runs. False when the receiver is gone (the run
  // is dropped); the source should then end.
  bool send(std::vector<float> run);
  // The source has no more runs; those already sent can still be received.
  void close_sender();
  // The trial wants no more runs: a waiting or later `send` returns false.
  void close_receiver();

  struct Timeout {};
  struct Ended {};
  using Received = std::variant<std::vector<float>, Timeout, Ended>;
  [[nodiscard]] Received receive_for(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<float>> runs_;  // guarded by mutex_
  bool sender_closed_ = false;           // guarded by mutex_
  bool receiver_closed_ = false;         // guarded by mutex_
};

// The samples of a WAV file as the trial plays it: everything from 8 bytes after the first
// "data" marker to the end, as little-endian 32-bit floats (1 to 3 trailing bytes are
// ignored). No header field is read: a file that is not mono float at 48 kHz is played as if
// it were. No marker, or fewer than 4 bytes: "not a WAV". A marker with no whole sample after
// it gives no samples.
[[nodiscard]] std::expected<std::vector<float>, std::string> wav_float_samples(
    std::span<const std::uint8_t> bytes);

// Reads the file (up to `kMaxTrialWavBytes`) and takes its samples; a read error is returned
// as its text.
[[nodiscard]] std::expected<std::vector<float>, std::string> read_trial_wav(
    const std::filesystem::path& file);

// Sends the samples in runs of `kRunSamples`, waiting `pace` after each, until they are used
// up, `stop` is set or the receiver is gone; then closes the sending side. Any thread.
void play_samples(std::vector<float> samples, std::shared_ptr<SampleRunChannel> runs,
                  std::shared_ptr<const std::atomic<bool>> stop, std::chrono::milliseconds pace);

}  // namespace orvix_desktop::settings
