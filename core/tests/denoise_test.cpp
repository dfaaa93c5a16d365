// Noise suppression's control logic on a scripted DeepFilterNet runtime and a virtual clock:
// modes and limits from the environment, load failures and the fall-back to libwebrtc's,
// the limit ramp in pauses, the muted delay after a gap, ownership, dither and the level report.
#include "core/denoise/noise_suppressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "core/testing/call_test_support.h"

namespace orvix_core::denoise {
namespace {

using orvix_core::testing::LogCapture;
using namespace std::chrono_literals;

// What the scripted runtime saw and how it answers.
struct Script {
  // 480 samples at 48000 Hz are 10 ms, the length of the frames that the fixture feeds in.
  std::uint32_t rate = 48000;
  std::uint32_t hop = 480;
  std::uint64_t delay = 2;
  float snr = 10.0F;                 // answered when `snrs` is empty
  std::deque<float> snrs;            // answered first, in order
  // Counted from 1 over all process calls, those of the warm-up included.
  std::optional<int> fail_at;        // process call that fails
  std::chrono::nanoseconds cost{0};  // virtual time each hop takes
  // A linear factor, not decibels; empty means no limit.
  std::optional<float> attenuation;  // as last set
  float threshold = 0;
  int calls = 0;
  double last_input_energy = 0;
  // The only clock the suppressor sees. It moves when the fixture delivers a frame and when a hop
  // costs time, so no test depends on the machine's speed.
  std::chrono::steady_clock::time_point clock{};
};

// The suppressor owns this object, but the script stays with the fixture and is held by reference.
// A test can therefore change the answers after loading, and can read what the model was given
// even once the model is gone.
class ScriptedRuntime final : public DfnRuntime {
 public:
  explicit ScriptedRuntime(Script& s) : s_(s) {}
  std::uint32_t sample_rate() const override { return s_.rate; }
  std::uint32_t hop_size() const override { return s_.hop; }
  std::uint64_t frame_delay() const override { return s_.delay; }
  std::expected<float, std::string> process(std::span<const float> in,
                                            std::span<float> out) override {
    ++s_.calls;
    // The time passes inside the call, so a caller that reads the clock before and after measures
    // exactly this cost.
    s_.clock += s_.cost;
    // Fails before anything is written, so the output buffer keeps what the caller had in it.
    if (s_.fail_at && s_.calls == *s_.fail_at) return std::unexpected(std::string("bad tensor"));
    double e = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      // The samples pass through unchanged, so a difference in a frame that leaves the suppressor
      // is the suppressor's own doing.
      out[i] = in[i];
      e += static_cast<double>(in[i]) * in[i];
    }
    s_.last_input_energy = e;
    if (s_.snrs.empty()) return s_.snr;
    const float next = s_.snrs.front();
    s_.snrs.pop_front();
    return next;
  }
  void set_attenuation_limit(std::optional<float> linear) override { s_.attenuation = linear; }
  void set_noise_only_threshold(float db) override { s_.threshold = db; }

 private:
  Script& s_;
};

class Denoise : public ::testing::Test {
 public:
  // Builds a new suppressor, which forgets an earlier load or failure. Its three hooks read the
  // fixture's members when called, so a test can change the environment, the script or the load
  // error afterwards.
  NoiseSuppressor& make(std::map<std::string, std::string> env = {}) {
    env_ = std::move(env);
    suppressor_ = std::make_unique<NoiseSuppressor>(
        SuppressorDeps{.load = [this]() -> std::expected<std::unique_ptr<DfnRuntime>, std::string> {
                         // Counted before the error check, so that failed attempts count too.
                         ++loads_;
                         if (load_error_) return std::unexpected(*load_error_);
                         return std::make_unique<ScriptedRuntime>(script_);
                       },
                       .now = [this] { return script_.clock; },
                       .getenv = [this](const char* name) -> const char* {
                         // Looked up at each call; a missing name gives null, as getenv does,
                         // which the settings treat differently from an empty value.
                         auto it = env_.find(name);
                         return it == env_.end() ? nullptr : it->second.c_str();
                       }});
    return *suppressor_;
  }
  // One 10 ms stereo frame of a constant value from `context`, 10 ms after the last one; its
  // first channel as it leaves (a processed frame has it copied to the second).
  std::vector<float> frame(float value, void* context = nullptr, int frames = 480, int rate = 48000,
                           std::chrono::nanoseconds after = 10ms) {
    // The clock moves before the frame is handed over, so `after` is the gap that the suppressor
    // sees since the last one.
    script_.clock += after;
    // The buffer holds 480 samples whatever count is announced, which is enough for the shorter
    // frame of 441.
    std::vector<float> left(480, value);
    // The second channel starts with a value no test feeds in, so a copy of the first channel over
    // it can be told from an untouched one.
    right_.assign(480, -1.0F);
    float* channels[] = {left.data(), right_.data()};
    suppressor_->on_frame(context ? context : this, channels, 2, frames, rate);
    return left;
  }
  std::vector<float> right_;

  Script script_;
  std::map<std::string, std::string> env_;
  std::optional<std::string> load_error_;
  int loads_ = 0;
  // Declared after the script and the environment, so it is destroyed before them and its hooks
  // and runtime never outlive what they refer to.
  std::unique_ptr<NoiseSuppressor> suppressor_;
  LogCapture log_{"orvix_core::denoise"};
};

TEST(DenoiseSettings, ModesAndLimitsFromTheEnvironment) {
  // Unset gives the neural mode, and so does a spelling that isn't known: the names are matched
  // with their case.
  EXPECT_EQ(mode_from(nullptr), DenoiseMode::Neural);
  EXPECT_EQ(mode_from("off"), DenoiseMode::Off);
  EXPECT_EQ(mode_from("webrtc"), DenoiseMode::WebRtc);
  EXPECT_EQ(mode_from("WebRTC"), DenoiseMode::Neural);
  EXPECT_EQ(mode_from("Off"), DenoiseMode::Neural);

  const std::optional<float> none;
  struct Case {
    const char* value;
    Limits expected;
  };
  // The last field marks a value that couldn't be read, in which case both limits fall back to 12
  // and 30. A single number limits speech and leaves pauses without a limit. Zero is accepted, but
  // a negative number, an infinite one, a missing half or spaces around the slash are not.
  const Case cases[] = {
      {nullptr, {12.0F, 30.0F, false}}, {"none", {none, none, false}},
      {"8", {8.0F, none, false}},       {"8/24", {8.0F, 24.0F, false}},
      {"0.5/0", {0.5F, 0.0F, false}},   {"-3", {12.0F, 30.0F, true}},
      {"8/", {12.0F, 30.0F, true}},     {"/24", {12.0F, 30.0F, true}},
      {"inf", {12.0F, 30.0F, true}},    {"8 / 24", {12.0F, 30.0F, true}},
      {"", {12.0F, 30.0F, true}},       {"NONE", {12.0F, 30.0F, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(limits_from(c.value), c.expected) << c.value;

  EXPECT_EQ(debug_form({12.0F, 30.0F, -10.0F, 12.0F}),
            "Strength { limit_db: Some(12.0), pause_limit_db: Some(30.0), noise_only_below_db: "
            "-10.0, input_gain_db: 12.0 }");
  EXPECT_EQ(debug_form({}),
            "Strength { limit_db: None, pause_limit_db: None, "
            "noise_only_below_db: -10.0, input_gain_db: 0.0 }");

  LevelHistogram h{};
  // An empty histogram gives 0, the same as full scale, so a 0 alone doesn't prove that there was
  // a loud signal.
  EXPECT_EQ(level_percentile(h, 0.5), 0);
  // Bin 3 stands for -3 dB and bin 20 for -20 dB. Counting starts at the loudest: of these 20
  // entries, half are reached within bin 3, while 0.51 asks for 10.2 and so runs on into bin 20.
  h[3] = 10;
  h[20] = 10;
  EXPECT_EQ(level_percentile(h, 0.1), -3);
  EXPECT_EQ(level_percentile(h, 0.5), -3);
  EXPECT_EQ(level_percentile(h, 0.51), -20);
  const std::vector<float> silence(480, 0.0F);
  // Silence has no finite level in decibels and goes into the last bin, 99.
  EXPECT_EQ(level_bin(silence.data(), 480), 99u);
  const std::vector<float> full(480, 32767.0F);
  EXPECT_EQ(level_bin(full.data(), 480), 0u);
}

TEST_F(Denoise, ALoadThatFailsFallsBackToWebRtcForGood) {
  struct Case {
    const char* name;
    std::function<void(Denoise&)> arrange;
    std::string warning;
  };
  // Each case breaks another step of the set-up: loading, the check of the model's format, the
  // third hop of the warm-up, and its speed, where 3.2 ms of a 10 ms frame is already too much.
  const Case cases[] = {
      {"no_runtime", [](Denoise& t) { t.load_error_ = "no DeepFilterNet runtime in this build"; },
       "noise suppression: load DeepFilterNet: no DeepFilterNet runtime in this build; using "
       "WebRTC's"},
      {"wrong_rate", [](Denoise& t) { t.script_.rate = 16000; },
       "noise suppression: model runs at 16000 Hz with 480 sample hops; using WebRTC's"},
      {"warm_up_fails", [](Denoise& t) { t.script_.fail_at = 3; },
       "noise suppression: bad tensor; using WebRTC's"},
      {"too_slow", [](Denoise& t) { t.script_.cost = 3200us; },
       "noise suppression: this Mac needs 3.2ms per 10 ms frame; using WebRTC's"},
  };
  for (const auto& c : cases) {
    // Assigned in place, so a runtime from the case before still refers to a live script.
    script_ = Script{};
    load_error_.reset();
    loads_ = 0;
    c.arrange(*this);
    // A new suppressor for each case, because a failure stays with the one it happened in.
    auto& suppressor = make();
    EXPECT_EQ(suppressor.setup(), DenoiseMode::WebRtc) << c.name;
    EXPECT_EQ(log_.count(c.warning), 1u) << c.name;
    EXPECT_TRUE(suppressor.failed_once()) << c.name;
    EXPECT_EQ(suppressor.setup(), DenoiseMode::WebRtc) << c.name;  // never tried again
    // Still one load after two set-ups: the second one didn't try again.
    EXPECT_EQ(loads_, 1) << c.name;
  }
}

TEST_F(Denoise, LoadsOnceAndAppliesTheStrengthAtEverySetUp) {
  auto& suppressor = make({{"ORVIX_DENOISE_LIMIT", "8/24"}});
  EXPECT_EQ(suppressor.setup(), DenoiseMode::Neural);
  EXPECT_EQ(script_.calls, 30);  // the warm-up
  EXPECT_EQ(script_.threshold, -10.0F);
  EXPECT_EQ(suppressor.current_limit_db(), 8.0F);
  ASSERT_TRUE(script_.attenuation);
  // 8 dB as a linear factor: 10 to the power of -0.4, about 0.398.
  EXPECT_NEAR(*script_.attenuation, std::pow(10.0F, -8.0F / 20.0F), 1e-6);
  env_["ORVIX_DENOISE_LIMIT"] = "none";
  EXPECT_EQ(suppressor.setup(), DenoiseMode::Neural);
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(log_.count("DeepFilterNet loaded"), 1u);
  // No limit reads as infinity in decibels here, while the runtime gets an empty value for it. An
  // empty current_limit_db() means something else: no model at all.
  EXPECT_TRUE(std::isinf(*suppressor.current_limit_db()));
  EXPECT_FALSE(script_.attenuation);
  env_["ORVIX_DENOISE_LIMIT"] = "8 / 24";
  EXPECT_EQ(suppressor.setup(), DenoiseMode::Neural);
  EXPECT_EQ(log_.count("ORVIX_DENOISE_LIMIT: not none, <dB> or <dB>/<dB> value=8 / 24"), 1u);
  // The unreadable value brings back the default pause limit, not the 24 set at first nor the none
  // set after it.
  EXPECT_EQ(suppressor.strength()->pause_limit_db, 30.0F);
  env_["ORVIX_DENOISE"] = "off";
  EXPECT_EQ(suppressor.setup(), DenoiseMode::Off);
}

TEST_F(Denoise, TheLimitClimbsInPausesAndFallsBackWithSpeech) {
  auto& suppressor = make();  // 12 dB, pause 30 dB
  ASSERT_EQ(suppressor.setup(), DenoiseMode::Neural);
  script_.snr = -10.0F;  // noise only
  std::vector<float> limits;
  // Entry i holds the limit after frame i + 1. The first 30 pause frames leave it at 12, and from
  // frame 31 on each adds 0.5 dB.
  for (int i = 0; i < 33; ++i) {
    frame(1000.0F);
    limits.push_back(*suppressor.current_limit_db());
  }
  EXPECT_EQ(limits[29], 12.0F);  // frame 30
  EXPECT_EQ(limits[30], 12.5F);  // frame 31
  EXPECT_EQ(limits[31], 13.0F);
  // From 12 to 30 dB takes 36 steps, so the cap is reached at frame 66, well within the 133 frames
  // fed by now.
  for (int i = 0; i < 100; ++i) frame(1000.0F);
  EXPECT_EQ(*suppressor.current_limit_db(), 30.0F);  // capped
  // A single answer is queued, and that one frame of speech takes the limit from 30 straight back
  // to 12, with no ramp down.
  script_.snrs = {0.0F};                             // speech
  frame(1000.0F);
  EXPECT_EQ(*suppressor.current_limit_db(), 12.0F);
}

TEST_F(Denoise, AGapMutesTheModelDelayAndResetsTheLimit) {
  auto& suppressor = make();
  ASSERT_EQ(suppressor.setup(), DenoiseMode::Neural);
  // The first frame of a call is a pause: the model's delay (2 frames) is muted.
  EXPECT_EQ(frame(1000.0F)[0], 0.0F);
  // Still muted, as the second of the two frames of delay; the third is the first to carry sound.
  EXPECT_EQ(frame(1000.0F)[0], 0.0F);
  EXPECT_NEAR(frame(1000.0F)[0], 1000.0F, 0.5F);
  EXPECT_NEAR(right_[0], 1000.0F, 0.5F);  // the first channel copied over the others
  EXPECT_NEAR(frame(1000.0F, nullptr, 480, 48000, 100ms)[0], 1000.0F, 0.5F);  // not a pause
  // Exactly 100 ms still continues the stream, and one nanosecond more counts as a gap, so the
  // model's delay is muted again.
  EXPECT_EQ(frame(1000.0F, nullptr, 480, 48000, 100ms + 1ns)[0], 0.0F);       // a pause
}

TEST_F(Denoise, FramesOfAnotherHookOrShapePassUntouched) {
  auto& suppressor = make();
  ASSERT_EQ(suppressor.setup(), DenoiseMode::Neural);
  // Only its address is used, as the identity of a second hook.
  int other = 0;
  frame(1000.0F);  // this hook owns the model now
  const int calls = script_.calls;
  // A processed frame would come out as 0 here, since the model's delay is still being muted.
  // Getting 1000 back shows that the frame was left alone.
  EXPECT_EQ(frame(1000.0F, &other)[0], 1000.0F);
  // Also 10 ms long, but its 441 samples don't fill the model's hop of 480.
  EXPECT_EQ(frame(1000.0F, nullptr, 441, 44100)[0], 1000.0F);
  EXPECT_EQ(script_.calls, calls);
  EXPECT_EQ(log_.count("noise suppression skipped: unexpected audio stream"), 1u);
  // Ownership lasts until the owner gives it up; without this the other hook's frames would go on
  // passing unprocessed.
  suppressor.release(this);
  frame(1000.0F, &other);  // the next hook claims it
  EXPECT_EQ(script_.calls, calls + 1);
}

TEST_F(Denoise, SilenceIsDitheredAndLevelsAreReportedEveryMinute) {
  auto& suppressor = make();
  ASSERT_EQ(suppressor.setup(), DenoiseMode::Neural);
  frame(0.0F);
  EXPECT_GT(script_.last_input_energy, 0.0);  // the model never sees exact zeros
  // -99 is the lowest level the histogram can tell, the one that silence falls into.
  EXPECT_EQ(suppressor.level_percentile_now(0.5), -99);
  // With the silent frame before, this makes 6000 frames of 10 ms, one minute, so the report comes
  // with the last of them.
  for (int i = 1; i < 6000; ++i) frame(100.0F);
  EXPECT_EQ(log_.count("noise suppression, time per 10 ms frame"), 1u);
  // A constant 100 against a full scale of about 32768 is 20 * log10(100 / 32768), about -50 dB.
  // The single silent frame is far too little to move the loudest tenth.
  EXPECT_EQ(log_.count("microphone level into noise suppression loudest_10pct_dbfs=-50"), 1u);
  EXPECT_EQ(suppressor.level_percentile_now(0.5), 0);  // cleared
}

TEST_F(Denoise, AModelThatFailsInACallStopsAndIsDroppedAtTheNextSetUp) {
  auto& suppressor = make();
  ASSERT_EQ(suppressor.setup(), DenoiseMode::Neural);
  // The warm-up has used up the first 30 calls, so the offset is taken from the present count and
  // the second frame of the call fails.
  script_.fail_at = script_.calls + 2;
  frame(1000.0F);
  // This frame falls within the muted delay, yet it comes out with its samples and not as silence.
  EXPECT_EQ(frame(1000.0F)[0], 1000.0F);  // the failing frame keeps its samples
  EXPECT_EQ(log_.count("noise suppression stopped: bad tensor"), 1u);
  const int calls = script_.calls;
  EXPECT_EQ(frame(1000.0F)[0], 1000.0F);  // passes unprocessed
  // After a failure the model isn't called again, although the script would fail only that one
  // call.
  EXPECT_EQ(script_.calls, calls);
  // The failure is remembered across the set-up, which falls back instead of loading the model
  // anew.
  EXPECT_EQ(suppressor.setup(), DenoiseMode::WebRtc);
  EXPECT_FALSE(suppressor.current_limit_db());  // the model is gone
}

}  // namespace
}  // namespace orvix_core::denoise
