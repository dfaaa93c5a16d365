#include "platform/speech/pocketsphinx_session.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/speech/cepstral_mean.h"
#include "platform/speech/pocketsphinx_library.h"

namespace speech {
namespace {

// The cepstra a decoder's front end makes of an utterance's samples, made a second time beside
// it by a front end of the same settings: the decoder's own normalises them on the way in, so
// only this one tells the mean of a piece before the decoder hears it.
class FrontEnd {
 public:
  // Freed with the decoder's settings it holds; none on failure.
  static std::optional<FrontEnd> of(ps_decoder_t* decoder) {
    cmd_ln_t* config = ps_get_config(decoder);
    if (config == nullptr) return std::nullopt;
    // Holds a reference to the settings of its own (whatever its documentation says).
    fe_t* fe = fe_init_auto_r(config);
    if (fe == nullptr) return std::nullopt;
    const int size = fe_get_output_size(fe);
    if (size <= 0) {
      fe_free(fe);
      return std::nullopt;
    }
    return FrontEnd(fe, static_cast<std::size_t>(size));
  }
  FrontEnd(FrontEnd&& other) noexcept
      : fe_(std::exchange(other.fe_, nullptr)),
        size_(other.size_),
        frames_(std::move(other.frames_)),
        rows_(std::move(other.rows_)) {}
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;
  FrontEnd& operator=(FrontEnd&&) = delete;
  ~FrontEnd() { reset(); }

  // Frees the front end; nothing may be called after but the destructor.
  void reset() {
    if (fe_ != nullptr) fe_free(fe_);
    fe_ = nullptr;
  }

  [[nodiscard]] std::size_t size() const { return size_; }

  bool start() { return fe_start_utt(fe_) >= 0; }

  // Calls `each` with every cepstrum the samples complete.
  template <class Each>
  bool add(std::span<const std::int16_t> pcm, Each&& each) {
    const std::int16_t* next = pcm.data();
    std::size_t left = pcm.size();
    while (left > 0) {
      auto made = static_cast<int32>(kRows);
      if (fe_process_frames(fe_, &next, &left, rows_.data(), &made, nullptr) < 0) return false;
      for (int32 i = 0; i < made; ++i) each(std::span<const float>(rows_[i], size_));
    }
    return true;
  }

  // Ends the utterance: `each` gets the cepstrum of the samples short of a frame, if any.
  template <class Each>
  bool finish(Each&& each) {
    int32 made = 0;
    if (fe_end_utt(fe_, rows_[0], &made) < 0) return false;
    if (made > 0) each(std::span<const float>(rows_[0], size_));
    return true;
  }

 private:
  static constexpr std::size_t kRows = 64;  // frames made a call

  FrontEnd(fe_t* fe, std::size_t size) : fe_(fe), size_(size), frames_(kRows * size) {
    for (std::size_t i = 0; i < kRows; ++i) rows_.push_back(frames_.data() + i * size);
  }

  fe_t* fe_;
  std::size_t size_;
  std::vector<mfcc_t> frames_;
  std::vector<mfcc_t*> rows_;
};

// The decoder's cepstral mean normalisation; none if it has none.
cmn_t* normalisation(ps_decoder_t* decoder) {
  feat_t* features = ps_get_feat(decoder);
  return features == nullptr ? nullptr : features->cmn_struct;
}

class PocketsphinxSession final : public DecodingSession {
 public:
  PocketsphinxSession(ps_decoder_t* decoder, FrontEnd front_end, std::span<const float> initial)
      : decoder_(decoder),
        whole_normalisation_(ps_get_feat(decoder)->cmn),
        front_end_(std::move(front_end)),
        mean_(initial) {}
  ~PocketsphinxSession() override {
    front_end_.reset();  // while the library is open
    ps_free(decoder_);
    release_pocketsphinx();
  }
  PocketsphinxSession(const PocketsphinxSession&) = delete;
  PocketsphinxSession& operator=(const PocketsphinxSession&) = delete;

  std::expected<RunResult, EngineError> run(std::span<const float> samples,
                                            const RunOptions&) override {
    close_growing();
    // A piecewise decode leaves the decoder normalising by a running mean from then on; a whole
    // pass normalises by the utterance's own mean, as the model was taught.
    ps_get_feat(decoder_)->cmn = whole_normalisation_;
    if (ps_start_utt(decoder_) < 0) return failure();
    to_pcm(samples);
    if (!pcm_.empty() && ps_process_raw(decoder_, pcm_.data(), pcm_.size(), 0, 1) < 0) {
      ps_end_utt(decoder_);
      return failure();
    }
    if (ps_end_utt(decoder_) < 0) return failure();
    return hypothesis();
  }

  std::expected<RunResult, EngineError> run_growing(std::uint64_t utterance,
                                                    std::span<const float> samples, bool last,
                                                    const RunOptions&) override {
    if (!open_ || utterance != open_id_ || samples.size() < fed_) {
      close_growing();
      if (!front_end_.start()) return failure();
      if (ps_start_utt(decoder_) < 0) return failure();
      mean_.begin_utterance();
      open_ = true;
      open_id_ = utterance;
    }
    to_pcm(samples.subspan(fed_));
    fed_ = samples.size();
    const auto count = [this](std::span<const float> cepstrum) { mean_.add(cepstrum); };
    if (!front_end_.add(pcm_, count) || (last && !front_end_.finish(count))) {
      close_growing();
      return failure();
    }
    for (std::size_t at = 0; at < pcm_.size(); at += kMostSamplesAMean) {
      use_mean();
      const auto part = std::span(pcm_).subspan(at, std::min(kMostSamplesAMean, pcm_.size() - at));
      if (ps_process_raw(decoder_, part.data(), part.size(), 0, 0) < 0) {
        close_growing();
        return failure();
      }
    }
    if (!last) return hypothesis();
    open_ = false;
    fed_ = 0;
    mean_.end_utterance();
    if (ps_end_utt(decoder_) < 0) return failure();
    return hypothesis();
  }

 private:
  static std::unexpected<EngineError> failure() {
    return std::unexpected(EngineError{"run", Status::BackendFailure});
  }

  // The samples as 16-bit ones in `pcm_`.
  void to_pcm(std::span<const float> samples) {
    pcm_.resize(samples.size());
    std::transform(samples.begin(), samples.end(), pcm_.begin(), [](float v) {
      if (!std::isfinite(v)) return std::int16_t{0};
      return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    });
  }

  RunResult hypothesis() {
    std::int32_t score = 0;
    const char* text = ps_get_hyp(decoder_, &score);
    return RunResult{text == nullptr ? std::string() : std::string(text)};
  }

  // Has the decoder normalise the frames it is given next by `mean_`: its own running mean,
  // sum and count are set to it.
  void use_mean() {
    cmn_t* cmn = normalisation(decoder_);
    if (cmn == nullptr) return;
    const auto mean = mean_.mean();
    const auto size = std::min<std::size_t>(mean.size(), static_cast<std::size_t>(cmn->veclen));
    for (std::size_t i = 0; i < size; ++i) {
      cmn->cmn_mean[i] = FLOAT2MFCC(mean[i]);
      cmn->sum[i] = FLOAT2MFCC(mean[i] * float(kHeldFrames));
    }
    cmn->nframe = kHeldFrames;
  }

  // Drops an utterance left open by `run_growing`.
  void close_growing() {
    if (open_) {
      ps_end_utt(decoder_);
      front_end_.finish([](std::span<const float>) {});
      mean_.end_utterance();
    }
    open_ = false;
    fed_ = 0;
  }

  // The count the decoder's running mean is set to weigh. The decoder moves the mean itself
  // once that count passes 800 frames, which the 200 frames of a part below never bring it to.
  static constexpr int32 kHeldFrames = 500;
  // Samples decoded at most under one setting of the mean: two seconds. A piece of the live
  // path is about a second; a final, or a piece the decoder is late for, may be longer.
  static constexpr std::size_t kMostSamplesAMean = 32000;

  ps_decoder_t* const decoder_;
  const cmn_type_t whole_normalisation_;  // the decoder's normalisation of a whole utterance
  FrontEnd front_end_;
  CepstralMean mean_;
  std::vector<std::int16_t> pcm_;
  bool open_ = false;  // an utterance of `run_growing` is being decoded
  std::uint64_t open_id_ = 0;
  std::size_t fed_ = 0;  // its samples decoded so far
};

}  // namespace

std::unique_ptr<DecodingSession> make_pocketsphinx_session(ps_decoder_s* decoder) {
  auto front_end = FrontEnd::of(decoder);
  cmn_t* cmn = normalisation(decoder);
  if (!front_end || cmn == nullptr || cmn->veclen <= 0 ||
      static_cast<std::size_t>(cmn->veclen) != front_end->size()) {
    ps_free(decoder);
    release_pocketsphinx();
    return nullptr;
  }
  std::vector<float> initial(front_end->size());
  for (std::size_t i = 0; i < initial.size(); ++i) initial[i] = MFCC2FLOAT(cmn->cmn_mean[i]);
  return std::make_unique<PocketsphinxSession>(decoder, std::move(*front_end), initial);
}

}  // namespace speech
