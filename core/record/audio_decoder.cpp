// Playing a recording back: its sound decoded to 48 kHz stereo 16-bit samples, from any position.
#include "core/record/audio_decoder.h"

#include <algorithm>

#include "core/record/audio_decoding.h"

namespace orvix_core::record {
namespace {

std::string unreadable(const DecodeFailure& failure) {
  switch (failure.kind) {
    case DecodeFailure::Kind::NoLibrary:
      return failure.cause;
    case DecodeFailure::Kind::NoSound:
      return "the recording holds no sound";
    case DecodeFailure::Kind::Failed:
      break;
  }
  return "the recording cannot be read: " + failure.cause;
}

// Turns the blocks of `AudioDecoding` into playback with a position, counted in frames of one
// sample per channel. `length_ms_` is computed from `sound_`, so `sound_` must stay declared
// before it.
class FileDecoder final : public AudioDecoder {
 public:
  explicit FileDecoder(AudioDecoding<std::int16_t> sound)
      : sound_(std::move(sound)), length_ms_(sound_.duration_us() / 1000) {}

  std::int64_t length_ms() const override { return length_ms_; }
  std::int64_t position_ms() const override { return position_frames_ * 1000 / kPlaybackRate; }

  std::expected<void, std::string> seek_ms(std::int64_t ms) override {
    // The inner `max` keeps the upper bound from falling below 0, which `clamp` does not allow.
    ms = std::clamp<std::int64_t>(ms, 0, std::max<std::int64_t>(length_ms_, 0));
    if (auto moved = sound_.seek_ms(ms); !moved) return std::unexpected(unreadable(moved.error()));
    ended_ = false;
    // At 48 kHz, 1500 ms is frame 72000. The decoder may resume earlier than that, so `append`
    // drops the frames before it.
    skip_until_frames_ = ms * kPlaybackRate / 1000;
    position_frames_ = skip_until_frames_;
    return {};
  }

  // Whole blocks are appended, so the result may hold more than `frames`. It holds fewer only at
  // the end of the sound, and an empty result for a nonzero request means nothing is left.
  std::expected<std::vector<std::int16_t>, std::string> read(std::size_t frames) override {
    std::vector<std::int16_t> out;
    while (!ended_ && out.size() < frames * kPlaybackChannels) {
      auto block = sound_.read();
      if (!block) return std::unexpected(unreadable(block.error()));
      if (block->samples.empty()) {
        ended_ = true;
        break;
      }
      append(out, *block);
    }
    return out;
  }

 private:
  // Samples before a seek's target are dropped.
  void append(std::vector<std::int16_t>& out, const DecodedBlock<std::int16_t>& block) {
    // A block without a time is taken to follow the previous one. With a target of 72000, a block
    // of 1024 frames at 71500 loses its first 500, keeps 524 and moves the position to 72524.
    const std::int64_t at = block.at.value_or(position_frames_);
    const auto made = static_cast<std::int64_t>(block.samples.size() / kPlaybackChannels);
    std::int64_t first = 0;
    if (at < skip_until_frames_) first = std::min<std::int64_t>(skip_until_frames_ - at, made);
    out.insert(out.end(), block.samples.begin() + first * kPlaybackChannels,
               block.samples.begin() + made * kPlaybackChannels);
    // A block entirely before the target adds nothing, and `max` keeps the position from slipping
    // back behind the target.
    position_frames_ = std::max(position_frames_, at + made);
  }

  AudioDecoding<std::int16_t> sound_;
  std::int64_t length_ms_ = 0;
  std::int64_t position_frames_ = 0;
  std::int64_t skip_until_frames_ = 0;
  bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<AudioDecoder>, std::string> open_audio_decoder(
    const std::filesystem::path& path) {
  auto sound = AudioDecoding<std::int16_t>::open(
      path, {.rate = kPlaybackRate, .channels = kPlaybackChannels});
  if (!sound) return std::unexpected(unreadable(sound.error()));
  return std::make_unique<FileDecoder>(std::move(*sound));
}

}  // namespace orvix_core::record
