/*
 * Turns one recorded voice into timed pieces of text. `feed` gathers samples of any length, cuts
 * them into model frames and passes each to `on_frame`, which scores it for speech and gives it to
 * the segmenter; a finished utterance goes through `hear`, which runs the speech model and adds
 * the text to the caller's list. `end_voice` must be called between two voices, or the leftover
 * samples and frame count of the first run into the second. The loaded models are kept from one
 * voice to the next.
 */
#include "core/speech_session/recorded_speech.h"

#include <array>
#include <chrono>
#include <cmath>

#include "platform/speech/log.h"
#include "stt/listen.h"
#include "stt/segment.h"
#include "stt/session.h"
#include "stt/transcribe.h"

namespace orvix_core::speech_session {
namespace {

// Samples reach the models without resampling and frame times are counted at the model rate, so
// the two rates must be equal.
static_assert(recorded::kRecordedRate == orvix_stt::kModelRate);

class SttRecordedSpeech final : public recorded::RecordedSpeech {
 public:
  explicit SttRecordedSpeech(orvix_stt::SttModels models) : models_(std::move(models)) {}

  std::vector<recorded::HeardPiece> feed(std::span<const float> samples) override {
    std::vector<recorded::HeardPiece> heard;
    // `end_voice` drops the stream, so a new voice starts on a fresh one with no memory of the
    // last speaker.
    if (!vad_) {
      auto stream = models_.vad->make_vad_stream();
      if (!stream) {
        speech::log().warn("no VAD for a recorded voice: {}", stream.error().message());
        return heard;
      }
      vad_ = std::move(*stream);
    }
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    std::size_t used = 0;
    // Only whole frames are taken; the rest waits for the next call. If a frame were 500 samples,
    // 1200 pending ones would give two frames and leave 200. `used` lets the erase below move that
    // rest once instead of once per frame.
    while (pending_.size() - used >= orvix_stt::kFrameSamples) {
      std::array<float, orvix_stt::kFrameSamples> frame;
      std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(used), frame.size(),
                  frame.begin());
      used += frame.size();
      on_frame(frame, heard);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return heard;
  }

  std::vector<recorded::HeardPiece> end_voice() override {
    std::vector<recorded::HeardPiece> heard;
    // Speech that no pause has closed yet is still in the segmenter, so it is transcribed before
    // the reset. A last part shorter than a frame is dropped. Clearing `frames_` puts the next
    // voice's times back at zero.
    if (auto utterance = orvix_stt::flush_segmenter(segmenter_)) hear(*utterance, heard);
    segmenter_ = {};
    vad_.reset();
    pending_.clear();
    frames_ = 0;
    return heard;
  }

 private:
  // The time of a frame: its place in the voice's sound, on a clock that starts at zero.
  [[nodiscard]] orvix_stt::SteadyTime frame_time() const {
    // Multiplying before dividing keeps fractions of a second, and the product fits 64 bits for at
    // least 9.2 billion samples. With 500-sample frames at 10000 per second, frame 3 would start
    // at 150 ms.
    const auto at =
        std::chrono::nanoseconds(static_cast<std::int64_t>(frames_) * orvix_stt::kFrameSamples *
                                 1'000'000'000 / orvix_stt::kModelRate);
    return kBase + at;
  }

  void on_frame(std::array<float, orvix_stt::kFrameSamples>& frame,
                std::vector<recorded::HeardPiece>& heard) {
    float sum = 0;
    // The frame is cleaned in place, so the segmenter and the speech model get the repaired
    // samples too.
    for (float& v : frame) {
      if (!std::isfinite(v)) v = 0.0f;  // one bad sample must not poison the model's state
      sum += v * v;
    }
    float probability = 0;
    // A frame whose mean square is under the limit skips the model and keeps probability 0, as
    // does one the model fails on. It still goes to the segmenter, which needs the quiet frames to
    // see a pause.
    if (sum * (1.0f / orvix_stt::kFrameSamples) >= orvix_stt::kSilentMeanSquare) {
      auto result = vad_->feed(frame);
      if (!result) {
        speech::log().warn("VAD: {}", result.error().message());
      } else if (!result->empty()) {
        probability = result->back();
      }
    }
    // Taken before the count goes up, so it is the frame's start: the first frame is at exactly
    // `kBase`.
    const auto time = frame_time();
    ++frames_;
    auto utterance = orvix_stt::segment_frame(segmenter_, frame, probability, time,
                                              [this] { return ++next_id_; });
    if (utterance && utterance->done) hear(*utterance, heard);
  }

  void hear(const orvix_stt::Utterance& utterance, std::vector<recorded::HeardPiece>& heard) {
    if (utterance.samples.empty()) return;
    auto result = models_.session->run(utterance.samples, models_.options);
    if (!result) {
      speech::log().warn("transcribing {:.1f} s of a recording: {}",
                         static_cast<float>(utterance.samples.size()) / orvix_stt::kModelRate,
                         result.error().message());
      return;
    }
    std::string text(orvix_stt::trim_text(result->text));
    if (text.empty()) return;
    // Pre-roll can put the start before the voice's first sample; that counts as 0, since a
    // negative offset would become a huge unsigned number. A start 1.25 s after `kBase` gives
    // 1250.
    const auto offset =
        utterance.start > kBase ? utterance.start - kBase : orvix_stt::SteadyTime::duration::zero();
    heard.push_back({std::move(text),
                     static_cast<std::uint64_t>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(offset).count())});
  }

  // Far enough from the clock's zero that the segmenter's pre-roll never reaches before it.
  static constexpr orvix_stt::SteadyTime kBase = orvix_stt::SteadyTime(std::chrono::hours(1));

  orvix_stt::SttModels models_;
  std::unique_ptr<speech::VadStream> vad_;  // the current voice's; made by its first samples
  orvix_stt::Segmenter segmenter_;
  std::vector<float> pending_;  // samples not yet cut into frames
  std::uint64_t frames_ = 0;    // frames of the current voice so far
  // Not reset by `end_voice`, so ids stay distinct across voices.
  std::uint64_t next_id_ = 0;
};

}  // namespace

// The returned function shares ownership of the engine, and each call of it opens its own models.
recorded::OpenRecordedSpeech recorded_speech_opener(std::shared_ptr<speech::Engine> engine) {
  return [engine = std::move(engine)](const std::filesystem::path& model,
                                      const std::filesystem::path& voice_activity,
                                      const std::optional<std::string>& language)
             -> std::expected<std::unique_ptr<recorded::RecordedSpeech>, std::string> {
    auto models = orvix_stt::open_stt_session(
        {.model_path = model, .vad_path = voice_activity, .language = language},
        {.engine = engine});
    if (!models) return std::unexpected(std::move(models.error().message));
    return std::make_unique<SttRecordedSpeech>(std::move(*models));
  };
}

}  // namespace orvix_core::speech_session
