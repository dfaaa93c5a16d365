/*
 * Chooses the suppression mode at set-up and, in Neural mode, runs each accepted capture frame
 * through the model in place. Set-up builds and warms a State, publishes it under the mutex and
 * then applies the limits and gain; on_frame claims it for one context, measures the level,
 * denoises the first channel and copies it to the others. A failure on the capture thread only
 * marks the State stopped, and the next set-up destroys it. The free function at the end sets the
 * device switches from the mode that set-up really reached.
 */
#include "core/denoise/noise_suppressor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <spdlog/spdlog.h>

#include "brenthal/src/audio/capture_switches.h"
#include "core/runtime/named_logger.h"

namespace orvix_core::denoise {
namespace {

constexpr std::uint32_t kHop = 480;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kSeed = 625341585;
constexpr auto kPauseGap = std::chrono::milliseconds(100);
constexpr auto kMaxWarmUpPerFrame = std::chrono::milliseconds(3);
// 6000 frames of 10 ms make one report a minute.
constexpr std::uint64_t kReportEvery = 6000;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

std::shared_ptr<spdlog::logger> log() { return named_logger("orvix_core::denoise"); }

// The state must not be zero, because zero maps to itself. Starting from the non-zero seed it
// stays non-zero.
std::uint32_t xorshift(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

std::string duration_form(std::chrono::nanoseconds d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1fms", d.count() / 1e6);
  return buffer;
}

}  // namespace

// Everything the capture thread needs for one loaded model. It is reached through state_ under the
// mutex, and becomes visible there only after the warm-up has passed.
struct NoiseSuppressor::State {
  std::unique_ptr<DfnRuntime> runtime;
  Strength strength;
  std::array<float, kHop> input{};
  std::array<float, kHop> output{};
  // Hops still to be silenced in the output.
  std::uint64_t mute_countdown = 0;
  float input_scale = 1.0F / 32768.0F;
  float output_scale = 32768.0F;
  // Consecutive hops with a local SNR of -5 dB or less.
  std::uint32_t low_snr_run = 0;
  // In dB, with infinity standing for no limit.
  float current_limit = 0;
  std::uint32_t dither = kSeed;
  std::chrono::nanoseconds total{0};
  std::chrono::nanoseconds slowest{0};
  std::optional<std::chrono::steady_clock::time_point> previous;
  // Only compared with the caller's context, never dereferenced.
  void* owner = nullptr;
  std::uint64_t frames = 0;
  LevelHistogram histogram{};
  bool stopped = false;
  bool warned = false;

  // Rule L: a finite limit in dB (at least 0) becomes the runtime's gain floor; none lifts it.
  void apply_limit(std::optional<float> db) {
    if (db && std::isfinite(*db)) {
      current_limit = std::max(*db, 0.0F);
      // Attenuation in dB becomes a linear floor: 12 dB gives 10^-0.6, about 0.25.
      runtime->set_attenuation_limit(std::pow(10.0F, -current_limit / 20.0F));
    } else {
      current_limit = kInfinity;
      runtime->set_attenuation_limit(std::nullopt);
    }
  }

  // One hop in place; the local SNR.
  std::expected<float, std::string> denoise(float* samples, std::size_t count) {
    if (count != kHop) return std::unexpected("frame of " + std::to_string(count) + " samples");
    double energy = 0;
    for (std::size_t i = 0; i < kHop; ++i) {
      // input_scale carries the input gain and output_scale divides it out again, so only the
      // model sees the louder signal.
      input[i] = samples[i] * input_scale;
      energy += static_cast<double>(input[i]) * input[i];
    }
    // A mean square of 1e-7 is -70 dB at the model's scale. Quieter hops get uniform noise within
    // ±0.00173, about -60 dB, so the model is not fed plain zeros.
    if (energy / kHop < 1e-7) {
      for (auto& x : input) {
        x += static_cast<float>((2.0 * xorshift(dither) * 0x1p-32 - 1.0) * 0.00173);
      }
    }
    auto snr = runtime->process(input, output);
    if (!snr) return snr;
    for (std::size_t i = 0; i < kHop; ++i) {
      // The model's output can exceed the 16-bit range, so it is clamped before it goes back to
      // the capture path.
      samples[i] = std::clamp(output[i] * output_scale, -32768.0F, 32767.0F);
    }
    // Muting comes after process, so the model still takes in the hop and fills its delay while
    // the listener hears silence.
    if (mute_countdown > 0) {
      --mute_countdown;
      std::fill_n(samples, kHop, 0.0F);
    }
    // The ramp needs both limits; with only the first one set, the limit stays where set-up put
    // it.
    if (strength.limit_db && strength.pause_limit_db) {
      float target = *strength.limit_db;
      if (*snr > -5.0F) {
        low_snr_run = 0;
      } else {
        if (low_snr_run < std::numeric_limits<std::uint32_t>::max()) ++low_snr_run;
        // The 31st low hop in a row, after about 310 ms, starts the ramp of 0.5 dB per hop. From
        // 12 to 30 dB takes 36 hops, so the pause limit is reached at hop 66. One hop above -5 dB
        // returns the limit to 12 at once.
        if (low_snr_run >= 31) target = std::min(current_limit + 0.5F, *strength.pause_limit_db);
      }
      if (target != current_limit) apply_limit(target);
    }
    return snr;
  }
};

NoiseSuppressor::NoiseSuppressor(SuppressorDeps deps) : deps_(std::move(deps)) {}
NoiseSuppressor::~NoiseSuppressor() = default;

DenoiseMode NoiseSuppressor::setup() {
  const auto env = [this](const char* name) {
    return deps_.getenv ? deps_.getenv(name) : std::getenv(name);
  };
  const auto now = [this] { return deps_.now ? deps_.now() : std::chrono::steady_clock::now(); };
  // Declared outside the locked block so that a stopped model is destroyed after the mutex is
  // free, and its teardown does not make the capture thread miss the lock.
  std::unique_ptr<State> dropped;
  DenoiseMode mode = mode_from(env("ORVIX_DENOISE"));
  {
    std::lock_guard lock(mutex_);
    if (state_ && state_->stopped) dropped = std::move(state_);
    // A stopped State or an earlier failed load rules out Neural here, before any new load is
    // tried.
    if (mode == DenoiseMode::Neural && (dropped || failed_once_)) mode = DenoiseMode::WebRtc;
    if (mode == DenoiseMode::Neural && !state_) {
      auto loaded = [&]() -> std::expected<std::unique_ptr<State>, std::string> {
        const auto start = now();
        auto runtime = deps_.load ? deps_.load() : load_deepfilternet_runtime();
        if (!runtime) return std::unexpected("load DeepFilterNet: " + runtime.error());
        // The input and output arrays hold exactly kHop samples, so a model with another hop size
        // cannot be used.
        if ((*runtime)->sample_rate() != kRate || (*runtime)->hop_size() != kHop) {
          return std::unexpected("model runs at " + std::to_string((*runtime)->sample_rate()) +
                                 " Hz with " + std::to_string((*runtime)->hop_size()) +
                                 " sample hops");
        }
        auto state = std::make_unique<State>();
        state->runtime = std::move(*runtime);
        const auto loaded_in = now() - start;
        std::uint32_t noise = kSeed;
        const auto warm_start = now();
        // Thirty hops of noise within ±1000 both check that the model runs and time it. The State
        // still has no limits at this point, so the ramp stays off.
        for (int frame = 0; frame < 30; ++frame) {
          std::array<float, kHop> samples{};
          for (auto& s : samples) {
            s = static_cast<float>((xorshift(noise) * 0x1p-32 - 0.5) * 2000.0);
          }
          if (auto r = state->denoise(samples.data(), kHop); !r) return std::unexpected(r.error());
        }
        const auto per_frame = (now() - warm_start) / 30;
        log()->info("DeepFilterNet loaded loaded={} per_frame={}", duration_form(loaded_in),
                    duration_form(per_frame));
        // The average must leave most of the 10 ms frame period to the rest of the capture path.
        if (per_frame > kMaxWarmUpPerFrame) {
          return std::unexpected("this Mac needs " + duration_form(per_frame) + " per 10 ms frame");
        }
        // Puts back the counters and the dither seed that the warm-up may have moved.
        state->mute_countdown = 0;
        state->low_snr_run = 0;
        state->dither = kSeed;
        return state;
      }();
      if (loaded) {
        state_ = std::move(*loaded);
      } else {
        log()->warn("noise suppression: {}; using WebRTC's", loaded.error());
        failed_once_ = true;
        mode = DenoiseMode::WebRtc;
      }
    }
    // Runs at every Neural set-up, also with a model kept from an earlier call, so the limit
    // variable is read anew each time.
    if (mode == DenoiseMode::Neural && state_) {
      // Without an owner the next context to deliver a frame can claim the model. Without a
      // previous time, its first frame counts as coming after a gap.
      state_->owner = nullptr;
      state_->previous.reset();
      const char* raw = env("ORVIX_DENOISE_LIMIT");
      const Limits limits = limits_from(raw);
      if (limits.malformed) {
        log()->warn("ORVIX_DENOISE_LIMIT: not none, <dB> or <dB>/<dB> value={}", raw ? raw : "");
      }
      auto& s = *state_;
      s.strength = {limits.limit_db, limits.pause_limit_db, -10.0F, 12.0F};
      s.runtime->set_noise_only_threshold(s.strength.noise_only_below_db);
      s.low_snr_run = 0;
      s.apply_limit(s.strength.limit_db);
      // 12 dB is a factor of about 3.98.
      const float gain = std::pow(10.0F, s.strength.input_gain_db / 20.0F);
      s.input_scale = gain / 32768.0F;
      s.output_scale = 32768.0F / gain;
      log()->info("noise suppression strength strength={}", debug_form(s.strength));
    }
  }
  dropped.reset();
  return mode;
}

void NoiseSuppressor::on_frame(void* context, float* const* channels, std::uint64_t num_channels,
                               std::uint64_t num_frames, std::int32_t sample_rate_hz) {
  // Capture thread: no waiting for the lock, no allocation but an error's text.
  if (!channels || num_channels == 0) return;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !state_ || state_->stopped) return;
  State& s = *state_;
  if (!s.owner) s.owner = context;
  // A frame of another context, rate or length passes through unchanged. The warning is given once
  // in the life of the State, since this runs for every frame.
  if (s.owner != context || sample_rate_hz != static_cast<std::int32_t>(kRate) ||
      num_frames != kHop) {
    if (!s.warned) {
      s.warned = true;
      log()->warn(
          "noise suppression skipped: unexpected audio stream sample_rate_hz={} num_frames={}",
          sample_rate_hz, num_frames);
    }
    return;
  }
  // Measured before denoise overwrites the channel, so the histogram shows the microphone's own
  // level.
  ++s.histogram[level_bin(channels[0], kHop)];
  const auto started = deps_.now ? deps_.now() : std::chrono::steady_clock::now();
  // After a gap the model's delayed output still belongs to older audio, so frame_delay hops are
  // muted and the limit ramp starts over.
  if (!s.previous || started - *s.previous > kPauseGap) {
    s.mute_countdown = s.runtime->frame_delay();
    s.low_snr_run = 0;
    s.apply_limit(s.strength.limit_db);
  }
  s.previous = started;
  std::expected<float, std::string> result;
  // An exception from the runtime becomes an ordinary error here, so it does not travel out
  // through the audio callback.
  try {
    result = s.denoise(channels[0], kHop);
  } catch (...) {
    result = std::unexpected(std::string("the model panicked"));
  }
  if (!result) {
    log()->error("noise suppression stopped: {}", result.error());
    // When process reports an error, denoise has not yet written any samples, so this frame goes
    // on as it came. Later frames return early on stopped.
    failed_once_ = true;
    s.stopped = true;
    return;
  }
  // Only the first channel is denoised; the others are overwritten with its result.
  for (std::uint64_t c = 1; c < num_channels; ++c) std::copy_n(channels[0], kHop, channels[c]);
  const auto ended = deps_.now ? deps_.now() : std::chrono::steady_clock::now();
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(ended - started);
  s.total += took;
  s.slowest = std::max(s.slowest, took);
  // The sums are cleared at each report, so dividing by kReportEvery gives the average of that
  // interval alone.
  if (++s.frames % kReportEvery == 0) {
    log()->info("noise suppression, time per 10 ms frame average={} slowest={}",
                duration_form(s.total / kReportEvery), duration_form(s.slowest));
    log()->info("microphone level into noise suppression loudest_10pct_dbfs={} median_dbfs={}",
                level_percentile(s.histogram, 0.1), level_percentile(s.histogram, 0.5));
    s.total = std::chrono::nanoseconds{0};
    s.slowest = std::chrono::nanoseconds{0};
    s.histogram.fill(0);
  }
}

void NoiseSuppressor::release(void* context) {
  std::lock_guard lock(mutex_);
  // A late release from a former context must not take the model from the one that owns it now.
  if (state_ && state_->owner == context) state_->owner = nullptr;
}

std::optional<float> NoiseSuppressor::current_limit_db() {
  std::lock_guard lock(mutex_);
  if (!state_) return std::nullopt;
  return state_->current_limit;
}

std::optional<Strength> NoiseSuppressor::strength() {
  std::lock_guard lock(mutex_);
  if (!state_) return std::nullopt;
  return state_->strength;
}

int NoiseSuppressor::level_percentile_now(double fraction) {
  std::lock_guard lock(mutex_);
  // Covers the frames since the last report, which clears the histogram.
  return state_ ? level_percentile(state_->histogram, fraction) : 0;
}

namespace {

// The suppressor as the capture hook sees it.
class SuppressorHook final : public brenthal::CaptureProcessing {
 public:
  void process(void* context, float* const* channels, std::uint64_t num_channels,
               std::uint64_t num_frames, std::int32_t sample_rate_hz) override {
    suppressor.on_frame(context, channels, num_channels, num_frames, sample_rate_hz);
  }
  void release(void* context) override { suppressor.release(context); }

  NoiseSuppressor suppressor;
};

}  // namespace

DenoiseMode setup_noise_suppression(brenthal::CaptureSwitches& switches) {
  auto installed = switches.install_processing([] { return std::make_shared<SuppressorHook>(); });
  // The cast gives null when the hook handed back is of another type; a new SuppressorHook then
  // takes its place.
  auto hook = std::dynamic_pointer_cast<SuppressorHook>(installed);
  if (!hook) {
    hook = std::make_shared<SuppressorHook>();
    switches.set_processing(hook);
  }
  const DenoiseMode mode = hook->suppressor.setup();
  // Uses the mode set-up returned, not the one requested, so a failed model turns the device's
  // noise suppression on. Device gain control stays on in Off and WebRtc, while Neural replaces
  // both with this processing and the separate gain.
  switches.set_device_ns_enabled(mode == DenoiseMode::WebRtc);
  switches.set_device_agc_enabled(mode != DenoiseMode::Neural);
  switches.set_gain_enabled(mode == DenoiseMode::Neural);
  switches.set_processing_on(mode == DenoiseMode::Neural);
  log()->info("noise suppression mode={}", mode_name(mode));
  return mode;
}

}  // namespace orvix_core::denoise
