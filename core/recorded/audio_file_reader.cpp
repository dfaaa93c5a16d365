/*
 * Decodes a recording block by block as mono float samples at the rate the caller asks for. `open`
 * checks the stated length before decoding and works out how many samples to expect; each `read`
 * then hands over the next block.
 */
#include "core/recorded/audio_file_reader.h"

#include <fmt/format.h>

namespace orvix_core::recorded {

std::expected<AudioFileReader, std::string> AudioFileReader::open(const std::filesystem::path& path,
                                                                  int rate) {
  auto fail = [](std::string cause) {
    return std::unexpected("couldn't open the file: " + std::move(cause));
  };
  auto sound = record::AudioDecoding<float>::open(path, {.rate = rate, .channels = 1});
  if (!sound) return fail(sound.error().text());
  // The file's length, bounded before anything is decoded.
  std::uint64_t expected = 0;
  // A length of zero or less leaves the expected count at 0.
  if (const std::int64_t micros = sound->duration_us(); micros > 0) {
    if (static_cast<std::uint64_t>(micros) / 1'000'000 > kMaxRecordingSeconds) {
      return fail(fmt::format("it is longer than {} hours", kMaxRecordingSeconds / 3600));
    }
    const auto us = static_cast<std::uint64_t>(micros);
    // Adding half a million rounds to the nearest sample: at 48000, 10 µs gives 0 and 11 µs gives
    // 1.
    expected = (us * static_cast<std::uint64_t>(rate) + 500'000) / 1'000'000;
  }
  return AudioFileReader(std::move(*sound), expected);
}

std::uint64_t AudioFileReader::expected_samples() const { return expected_; }

std::expected<std::vector<float>, std::string> AudioFileReader::read() {
  auto block = sound_.read();
  if (!block) return std::unexpected(block.error().text());
  return std::move(block->samples);
}

}  // namespace orvix_core::recorded
