// Our voice-activity frame against ONNX Runtime on one thread, on the same model and the same
// frames, in one run: prints both times per frame, their ratio (goal: at most 1.0) and how far
// apart the two models' outputs are.
//
// ONNX Runtime is the npm package onnxruntime-node, installed by this benchmark into a folder of
// its own inside the build folder the first time it runs (the program never uses it); the model
// is the ONNX file the build converted our weights from. Without npm, the network or that file,
// the benchmark says so and prints our time alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace {

using namespace speech;
namespace fs = std::filesystem;

constexpr const char* kOnnxRuntime = "onnxruntime-node@1.31.1";
constexpr std::size_t kFrames = 200;
constexpr int kPasses = 7;

// Feeds every frame through ONNX Runtime with the state carried from frame to frame, as our
// stream does; the best of several passes, in microseconds per frame, and the first pass's
// speech probabilities go to the output file as JSON.
constexpr const char* kPeerScript = R"js(
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
const [folder, modelPath, audioPath, outPath, passesText] = process.argv.slice(2);
const ort = createRequire(folder + '/')('onnxruntime-node');
const session = await ort.InferenceSession.create(modelPath, {
  intraOpNumThreads: 1, interOpNumThreads: 1, executionMode: 'sequential',
  graphOptimizationLevel: 'all'});
const bytes = readFileSync(audioPath);
const audio = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
const frames = Math.floor(audio.length / 512);
const sr = new ort.Tensor('int64', BigInt64Array.from([16000n]), []);
async function pass() {
  let state = new ort.Tensor('float32', new Float32Array(2 * 128), [2, 1, 128]);
  let context = new Float32Array(64);
  const probabilities = [];
  for (let f = 0; f < frames; ++f) {
    const x = new Float32Array(576);
    x.set(context, 0);
    x.set(audio.subarray(f * 512, f * 512 + 512), 64);
    context = x.slice(512);
    const result = await session.run({input: new ort.Tensor('float32', x, [1, 576]), state, sr});
    state = result.stateN;
    probabilities.push(result.output.data[0]);
  }
  return probabilities;
}
const probabilities = await pass();
let best = Infinity;
for (let i = 0; i < Number(passesText); ++i) {
  const start = process.hrtime.bigint();
  await pass();
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e3 / frames);
}
writeFileSync(outPath, JSON.stringify({us_per_frame: best, probabilities}));
)js";

struct PeerResult {
  double us_per_frame = 0;
  std::vector<float> probabilities;
};

// Installs ONNX Runtime when it is missing and runs the peer; a sentence when it cannot.
std::expected<PeerResult, std::string> run_peer(const fs::path& model_folder,
                                                const std::vector<float>& audio) {
  const fs::path onnx = model_folder / "silero_vad_v6.onnx";
  if (!fs::exists(onnx)) return std::unexpected("the ONNX model was not kept by the build");
  const fs::path folder = model_folder.parent_path() / "onnxruntime-peer";
  fs::create_directories(folder);
  if (!fs::exists(folder / "node_modules" / "onnxruntime-node")) {
    // Its install script fetches GPU libraries; the CPU runtime is in the package itself.
    if (!testing::run_program({"npm", "install", "--prefix", folder.string(), "--no-save",
                               "--no-audit", "--no-fund", "--ignore-scripts", kOnnxRuntime})) {
      return std::unexpected("npm could not install onnxruntime-node (no npm or no network)");
    }
  }
  const fs::path script = folder / "peer.mjs";
  const fs::path input = folder / "frames.f32";
  const fs::path output = folder / "result.json";
  std::ofstream(script) << kPeerScript;
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(audio.data()),
             static_cast<std::streamsize>(audio.size() * sizeof(float)));
  fs::remove(output);
  if (!testing::run_program({"node", script.string(), folder.string(), onnx.string(),
                             input.string(), output.string(), std::to_string(kPasses)})) {
    return std::unexpected("node could not run ONNX Runtime");
  }
  std::ifstream in(output);
  const auto json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.contains("us_per_frame")) {
    return std::unexpected("ONNX Runtime gave no result");
  }
  PeerResult result;
  result.us_per_frame = json["us_per_frame"].get<double>();
  result.probabilities = json["probabilities"].get<std::vector<float>>();
  return result;
}

// Speech probabilities of one pass from a fresh stream, and the best pass's time per frame.
std::pair<double, std::vector<float>> time_ours(Model& model, const std::vector<float>& audio) {
  std::vector<float> first;
  double best = 1e9;
  for (int pass = 0; pass <= kPasses; ++pass) {
    auto stream = model.make_vad_stream();
    std::vector<float> probabilities;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t f = 0; f < kFrames; ++f) {
      auto p = (*stream)->feed(std::span(audio).subspan(f * kVadFrameSamples, kVadFrameSamples));
      probabilities.push_back(p ? p->front() : NAN);
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (pass == 0) {
      first = std::move(probabilities);  // the first pass warms up
    } else {
      best = std::min(best, took.count() / kFrames);
    }
  }
  return {best, first};
}

void BM_SileroFrameAgainstOnnxRuntime(benchmark::State& state) {
  auto model = testing::load_built_vad_model();
  if (!model) {
    state.SkipWithError(model.error().c_str());
    return;
  }
  const fs::path model_folder = testing::built_vad_model()->parent_path();  // loaded: it is there
  // Noise in bursts: the work per frame does not depend on what is heard.
  auto audio = testing::white_noise(kFrames * kVadFrameSamples, 0.3f, 11);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    audio[i] *= static_cast<float>(std::max(0.0, std::sin(i * 2 * 3.14159265 * 3 / 16000)));
  }
  double ours = 0;
  std::vector<float> our_probabilities;
  std::expected<PeerResult, std::string> peer = std::unexpected("not run");
  for (auto _ : state) {
    std::tie(ours, our_probabilities) = time_ours(**model, audio);
    peer = run_peer(model_folder, audio);
  }
  state.counters["ours_us"] = ours;
  if (!peer) {
    state.SetLabel(peer.error() + ": our time alone");
    return;
  }
  double apart = 0;
  for (std::size_t i = 0; i < our_probabilities.size() && i < peer->probabilities.size(); ++i) {
    apart = std::max(apart, double(std::fabs(our_probabilities[i] - peer->probabilities[i])));
  }
  state.counters["onnxruntime_us"] = peer->us_per_frame;
  state.counters["ratio"] = ours / peer->us_per_frame;
  state.counters["max_output_difference"] = apart;
}
BENCHMARK(BM_SileroFrameAgainstOnnxRuntime)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
