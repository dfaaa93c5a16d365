// Cost of transcribing one continuously speaking voice on the "stt-transcribe" path: a 10 s and
// a 40 s utterance go through the transcription worker with the real recogniser, an interim
// about every second and a final at the end, as the listen thread sends them. Prints the
// worker thread's CPU seconds per second of audio for both lengths and their ratio: decoding
// as the audio arrives keeps the ratio near 1 (re-decoding the whole utterance for each
// interim made the cost grow with the square of the length). A second benchmark has three
// voices speak at once through the one worker, as in a call where everyone talks, and prints
// the cores the worker needs to keep up with them, how late their interims come (each voice
// has a decoder of its own, so all three are captioned while they speak), and the memory one
// more decoder takes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"
#include "stt/segment.h"
#include "stt/transcribe.h"

namespace {

using namespace orvix_stt;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The old way, for comparison: every interim decodes the whole utterance again.
class RedecodingSession final : public speech::DecodingSession {
 public:
  explicit RedecodingSession(std::unique_ptr<speech::DecodingSession> real)
      : real_(std::move(real)) {}
  std::expected<speech::RunResult, speech::EngineError> run(
      std::span<const float> samples, const speech::RunOptions& options) override {
    return real_->run(samples, options);
  }

 private:
  std::unique_ptr<speech::DecodingSession> real_;
};

// Feeds `speech` as one utterance through the worker; returns its CPU seconds and the final text.
std::pair<double, std::string> transcribe_growing(const std::shared_ptr<speech::Model>& model,
                                                  const std::vector<float>& speech,
                                                  bool redecode = false) {
  auto session = model->make_session();
  if (redecode) *session = std::make_unique<RedecodingSession>(std::move(*session));
  auto queue = std::make_shared<UtteranceQueue>();
  std::string final_text;
  double cpu = 0;
  std::thread worker([&] {
    const double begin = thread_cpu_seconds();
    run_transcription_worker(WorkerContext{.model = model,
                                           .session = std::move(*session),
                                           .options = {},
                                           .queue = queue,
                                           .sink = [&](HeardLine line) {
                                             if (line.done) final_text = line.text;
                                           }});
    cpu = thread_cpu_seconds() - begin;
  });
  auto speaker = std::make_shared<const std::string>("speaker");
  auto put = [&](std::size_t count, bool done) {
    // One entry at a time, as a voice that the worker keeps up with.
    while (queue->size() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    queue->put(QueuedUtterance{
        speaker, std::vector<float>(speech.begin(), speech.begin() + count), {}, 1, done});
  };
  const std::size_t step = std::size_t(kInterimFrames) * kFrameSamples;
  for (std::size_t at = kMinInterimSamples; at < speech.size(); at += step) put(at, false);
  put(speech.size(), true);
  queue->close();
  worker.join();
  return {cpu, final_text};
}

// The recogniser and a spoken paragraph, or none after telling the benchmark why.
std::optional<std::pair<std::shared_ptr<speech::Model>, std::vector<float>>> recogniser_and_speech(
    const std::filesystem::path& folder, benchmark::State& state) {
  auto path = speech::testing::english_recogniser_model(folder);
  auto spoken = speech::testing::speak(
      "Good morning everyone and welcome to the weekly meeting. Today we will talk about the "
      "new release, the open questions from last week, and the plans for the next month.",
      kModelRate);
  if (!path || !spoken) {
    state.SkipWithError("pocketsphinx, espeak-ng or sox is missing");
    return std::nullopt;
  }
  auto model = speech::make_local_engine()->load_model(*path, speech::Device::Automatic);
  if (!model) {
    state.SkipWithError("the recogniser did not load");
    return std::nullopt;
  }
  return std::pair{std::move(*model), std::move(*spoken)};
}

void BM_TranscribeOneVoice(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "orvix-transcribe-bench";
  auto set_up = recogniser_and_speech(folder, state);
  if (!set_up) return;
  auto& [model, spoken] = *set_up;
  auto utterance = [&](int seconds) {
    std::vector<float> samples;
    while (samples.size() < std::size_t(seconds) * kModelRate)
      samples.insert(samples.end(), spoken.begin(), spoken.end());
    samples.resize(std::size_t(seconds) * kModelRate);
    return samples;
  };
  const auto ten = utterance(10);
  const auto forty = utterance(40);
  // The machine is shared: the least of three runs of each length is the figure.
  double short_cost = 1e9, long_cost = 1e9, redecode_cost = 0;
  bool same_text = false;
  std::size_t words = 0;
  for (auto _ : state) {
    std::string short_text, long_text;
    for (int run = 0; run < 3; ++run) {
      auto [short_cpu, short_heard] = transcribe_growing(model, ten);
      auto [long_cpu, long_heard] = transcribe_growing(model, forty);
      short_cost = std::min(short_cost, short_cpu / 10.0);
      long_cost = std::min(long_cost, long_cpu / 40.0);
      short_text = short_heard;
      long_text = long_heard;
    }
    auto [redecode_cpu, redecode_text] = transcribe_growing(model, ten, true);
    redecode_cost = redecode_cpu / 10.0;
    same_text = short_text == redecode_text;
    words = std::size_t(std::count(long_text.begin(), long_text.end(), ' ')) + 1;
  }
  state.counters["cpu_per_audio_s_10s"] = short_cost;
  state.counters["cpu_per_audio_s_40s"] = long_cost;
  state.counters["ratio_40s_to_10s"] = long_cost / short_cost;
  state.counters["redecoding_cpu_per_audio_s_10s"] = redecode_cost;
  state.counters["same_final_text_10s"] = same_text ? 1 : 0;
  state.counters["words_heard_40s"] = double(words);
  state.SetLabel("goal: <= 0.35 CPU s per audio s, ratio within 1.2");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TranscribeOneVoice)->Unit(benchmark::kSecond)->Iterations(1);

// Three voices of `seconds` each, speaking at the same time: an interim of each about every
// second of audio, round the three, in real time, and their finals at the end.
struct ThreeVoices {
  double cores = 0;           // the worker's CPU seconds per second of the call (one core: 1.0)
  double latest_interim = 0;  // seconds from an interim's audio being heard to its line
  int voices_with_interims = 0;
};

ThreeVoices transcribe_three_voices(const std::shared_ptr<speech::Model>& model,
                                    const std::vector<float>& speech, int seconds) {
  auto session = model->make_session();
  auto queue = std::make_shared<UtteranceQueue>();
  double cpu = 0;
  ThreeVoices result;
  std::set<std::string> captioned;
  const auto begin = std::chrono::steady_clock::now();
  std::thread worker([&] {
    const double cpu_begin = thread_cpu_seconds();
    run_transcription_worker(WorkerContext{
        .model = model,
        .session = std::move(*session),
        .options = {},
        .queue = queue,
        .sink = [&](HeardLine line) {
          if (line.done) return;
          // The interim's audio ends `line.end` after the start, heard in real time.
          const double late =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - begin - line.end)
                  .count();
          result.latest_interim = std::max(result.latest_interim, late);
          captioned.insert(line.speaker);
        }});
    cpu = thread_cpu_seconds() - cpu_begin;
  });
  const std::size_t length = std::size_t(seconds) * kModelRate;
  const std::array<std::shared_ptr<const std::string>, 3> voices = {
      std::make_shared<const std::string>("ann"), std::make_shared<const std::string>("bo"),
      std::make_shared<const std::string>("cy")};
  auto put = [&](std::size_t voice, std::size_t count, bool done) {
    // Each voice starts a little later in the same speech, so the three are not the same.
    const std::size_t offset = voice * kModelRate / 3;
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = speech[(offset + i) % speech.size()];
    queue->put(QueuedUtterance{voices[voice], std::move(samples), {}, voice + 1, done});
  };
  // In real time: a worker that keeps up takes each interim as it comes, as in a call.
  const std::size_t step = std::size_t(kInterimFrames) * kFrameSamples;
  for (std::size_t at = kMinInterimSamples; at < length; at += step) {
    std::this_thread::sleep_until(begin + std::chrono::microseconds(at * 1000000 / kModelRate));
    for (std::size_t voice = 0; voice < voices.size(); ++voice) put(voice, at, false);
  }
  std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
  for (std::size_t voice = 0; voice < voices.size(); ++voice) put(voice, length, true);
  queue->close();
  worker.join();
  result.cores = cpu / double(seconds);
  result.voices_with_interims = int(captioned.size());
  return result;
}

// The process's resident memory in megabytes.
double resident_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_TranscribeThreeVoices(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "orvix-transcribe-bench-three";
  auto set_up = recogniser_and_speech(folder, state);
  if (!set_up) return;
  auto& [model, spoken] = *set_up;
  ThreeVoices short_run{.cores = 1e9}, long_run{.cores = 1e9};
  double decoder_mb = 0;
  for (auto _ : state) {
    for (int run = 0; run < 2; ++run) {
      const auto a = transcribe_three_voices(model, spoken, 10);
      const auto b = transcribe_three_voices(model, spoken, 20);
      if (a.cores < short_run.cores) short_run = a;
      if (b.cores < long_run.cores) long_run = b;
    }
    auto first = model->make_session();
    const double before = resident_mb();
    auto second = model->make_session();
    decoder_mb = resident_mb() - before;
  }
  state.counters["cores_three_voices_10s"] = short_run.cores;
  state.counters["cores_three_voices_20s"] = long_run.cores;
  state.counters["ratio_20s_to_10s"] = long_run.cores / short_run.cores;
  state.counters["latest_interim_s_20s"] = long_run.latest_interim;
  state.counters["voices_captioned_live_20s"] = long_run.voices_with_interims;
  state.counters["mb_per_more_decoder"] = decoder_mb;
  state.SetLabel("goal: <= 0.5 core for three voices, each captioned live");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TranscribeThreeVoices)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
