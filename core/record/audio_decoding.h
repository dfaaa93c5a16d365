// A recording's sound decoded in order, in one sample format: the one FFmpeg decoding loop
// behind playing a recording back (audio_decoder.h) and transcribing it (audio_file_reader.h).
// Any file the system's FFmpeg opens; only its best sound stream is read, the others (a shared
// screen's video) are skipped unread; a damaged packet is skipped as players skip it.
//
//   auto sound = AudioDecoding<float>::open(path, {.rate = 16000, .channels = 1});
//   while (true) {
//     auto block = sound->read();              // the next samples; empty at the end
//     if (!block) ... block.error().text()     // "decoding: ..."
//     if (block->samples.empty()) break;
//   }
//
// One thread at a time uses one; it blocks on the file and holds nothing beyond one block.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvix_core::record {

struct DecodeFormat {
  int rate = 48000;
  int channels = 2;  // 1 (the channels averaged, so that two equal ones never clip) or 2
};

struct DecodeFailure {
  enum class Kind {
    NoLibrary,  // FFmpeg is not installed; `cause` is its sentence
    NoSound,    // the file holds no sound stream
    Failed,     // FFmpeg refused; `stage` says at what ("reading", "decoding", "resampling")
  };
  Kind kind = Kind::Failed;
  std::string stage;
  std::string cause;
  // "decoding: Invalid data found when processing input", or the cause alone without a stage.
  [[nodiscard]] std::string text() const { return stage.empty() ? cause : stage + ": " + cause; }
};

// Interleaved samples (int16_t or float in -1 to 1), and where the first of them lies in frames
// of the output rate from the file's start, when the file says.
template <class Sample>
struct DecodedBlock {
  std::vector<Sample> samples;
  std::optional<std::int64_t> at;
};

template <class Sample>
class AudioDecoding {
 public:
  [[nodiscard]] static std::expected<AudioDecoding, DecodeFailure> open(
      const std::filesystem::path& path, DecodeFormat format);

  AudioDecoding(AudioDecoding&&) noexcept;
  AudioDecoding& operator=(AudioDecoding&&) noexcept;
  ~AudioDecoding();

  // The length the container gives, in microseconds; 0 when it does not say.
  [[nodiscard]] std::int64_t duration_us() const;
  // The next decoded block; an empty one at the end (after the resampler's last samples).
  [[nodiscard]] std::expected<DecodedBlock<Sample>, DecodeFailure> read();
  // Moves to the key frame at or before `ms`; the next block starts there, the decoder and
  // resampler emptied.
  [[nodiscard]] std::expected<void, DecodeFailure> seek_ms(std::int64_t ms);

 private:
  struct State;
  explicit AudioDecoding(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

extern template class AudioDecoding<std::int16_t>;
extern template class AudioDecoding<float>;

}  // namespace orvix_core::record
