/*
 * Passes runs of samples between two threads through one queue, and turns a WAV file's bytes into
 * such runs. `read_trial_wav` loads the bytes, `wav_float_samples` decodes them, and
 * `play_samples` cuts the result into runs and sends them. The two ways of closing differ: closing
 * the sender leaves queued runs to be received, while closing the receiver discards them and makes
 * `send` fail.
 */
#include "apps/desktop/src/windows/settings/trial_audio.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

namespace orvix_desktop::settings {

bool SampleRunChannel::send(std::vector<float> run) {
  std::unique_lock lock(mutex_);
  // Both sides wait on the same condition variable with different conditions, so each change of
  // state notifies all waiters.
  changed_.wait(lock, [&] { return receiver_closed_ || runs_.size() < kRunQueue; });
  if (receiver_closed_) return false;
  runs_.push_back(std::move(run));
  changed_.notify_all();
  return true;
}

void SampleRunChannel::close_sender() {
  std::lock_guard lock(mutex_);
  sender_closed_ = true;
  changed_.notify_all();
}

void SampleRunChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  runs_.clear();
  changed_.notify_all();
}

SampleRunChannel::Received SampleRunChannel::receive_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return !runs_.empty() || sender_closed_; });
  // Queued runs are looked at before `sender_closed_`, so `Ended` comes only after the last run
  // sent has been taken.
  if (!runs_.empty()) {
    std::vector<float> run = std::move(runs_.front());
    runs_.pop_front();
    changed_.notify_all();
    return run;
  }
  if (sender_closed_) return Ended{};
  return Timeout{};
}

std::expected<std::vector<float>, std::string> wav_float_samples(
    std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kMarker = "data";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t marker = text.find(kMarker);
  if (bytes.size() < kMarker.size() || marker == std::string_view::npos) {
    return std::unexpected(std::string("not a WAV"));
  }
  // The chunk's declared length after the marker is not trusted: the samples run to the end.
  const std::size_t start = marker + 8;
  std::vector<float> samples;
  // A file can end inside the four length bytes; without this return the unsigned subtraction
  // below would wrap to a huge size.
  if (start >= bytes.size()) return samples;
  samples.resize((bytes.size() - start) / sizeof(float));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::uint32_t word = 0;
    const std::uint8_t* at = bytes.data() + start + i * sizeof(float);
    // Building the word by shifts gives the same result on any byte order and needs no alignment:
    // bytes 00 00 80 3F become 0x3F800000, which is 1.0.
    for (std::size_t b = 0; b < sizeof(float); ++b) word |= std::uint32_t{at[b]} << (8 * b);
    samples[i] = std::bit_cast<float>(word);
  }
  return samples;
}

std::expected<std::vector<float>, std::string> read_trial_wav(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::unexpected("cannot read " + file.string() + ": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes;
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(file, size_error);
  bytes.resize(size_error ? 0 : static_cast<std::size_t>(std::min(size, kMaxTrialWavBytes)));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::unexpected("cannot read " + file.string());
  // A file that gives fewer bytes than its size promised is cut to what was read, so no zero
  // padding is decoded as silence.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return wav_float_samples(bytes);
}

void play_samples(std::vector<float> samples, std::shared_ptr<SampleRunChannel> runs,
                  std::shared_ptr<const std::atomic<bool>> stop, std::chrono::milliseconds pace) {
  // The last run may be short: 1000 samples go out as runs of 480, 480 and 40.
  for (std::size_t at = 0; at < samples.size() && !stop->load(); at += kRunSamples) {
    const std::size_t end = std::min(samples.size(), at + kRunSamples);
    std::vector<float> run(samples.begin() + static_cast<std::ptrdiff_t>(at),
                           samples.begin() + static_cast<std::ptrdiff_t>(end));
    if (!runs->send(std::move(run))) break;
    std::this_thread::sleep_for(pace);
  }
  // Reached from every way out of the loop, so the receiver gets `Ended` instead of endless
  // timeouts.
  runs->close_sender();
}

}  // namespace orvix_desktop::settings
