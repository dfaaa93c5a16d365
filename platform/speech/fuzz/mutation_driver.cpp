// A small driver for the GGUF fuzz target where libFuzzer's coverage build is not available
// (g++): runs the target on the files given, or on random mutations of well-formed seed
// files made with our writer.
//
//   gguf_reader_fuzz FILE...            run each file once
//   gguf_reader_fuzz --mutate N [SEED]  run N mutations of the built-in seeds
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/speech/gguf_writer.h"

// Has the name and C linkage that libFuzzer calls, so one target serves both drivers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::vector<std::uint8_t>> seeds() {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::uint32_t version : {2u, 3u}) {
    speech::GgufWriter writer(version);
    writer.add("general.architecture", speech::GgufValue{std::string("silero-vad")});
    writer.add("general.alignment", speech::GgufValue{std::uint32_t{32}});
    writer.add("langs", speech::gguf_string_array({"en", "de", "fr"}));
    writer.add("count", speech::GgufValue{std::uint64_t{7}});
    std::vector<float> a(24, 0.5f);
    writer.add_f32_tensor("a", {4, 6}, a);
    writer.add_f32_tensor("b", {2}, std::span(a).first(2));
    auto bytes = writer.bytes();
    out.emplace_back(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                     reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
  }
  return out;
}

// Makes one to four random edits in place, each on the result of the one before.
void mutate(std::vector<std::uint8_t>& data, std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 5);
  // Needs at least one byte, since size() - 1 would wrap around on empty data; the loop condition
  // checks this before each step.
  auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random); };
  int steps = std::uniform_int_distribution<int>(1, 4)(random);
  for (int i = 0; i < steps && !data.empty(); ++i) {
    switch (kind(random)) {
      case 0:
        data[at()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        data[at()] = static_cast<std::uint8_t>(random());
        break;
      case 2:
        // The new size is below the old one, so this always cuts at least one byte and may cut
        // all, which ends the loop.
        data.resize(at());
        break;
      case 3: {  // an interesting 64-bit value over a length or count
        static const std::uint64_t values[] = {
            0, 1, 0xff, 0xffffffffull, 0x7fffffffffffffffull, ~0ull, 1ull << 32, 65537};
        std::uint64_t v = values[random() % std::size(values)];
        std::size_t pos = at();
        // A value that would run past the end is dropped and the step changes nothing: in 100
        // bytes, position 92 fits and 93 does not. memcpy allows any alignment.
        if (pos + 8 <= data.size()) std::memcpy(data.data() + pos, &v, 8);
        break;
      }
      case 4:
        // Shifts the rest by one byte, so later fields no longer sit where the reader expects
        // them.
        data.insert(data.begin() + static_cast<long>(at()), static_cast<std::uint8_t>(random()));
        break;
      case 5:
        data.erase(data.begin() + static_cast<long>(at()));
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--mutate") == 0) {
    const long count = std::stol(argv[2]);
    // Without a seed argument the generator starts from 1, so a run can be repeated with the same
    // mutations.
    std::mt19937 random(argc >= 4 ? static_cast<std::uint32_t>(std::stoul(argv[3])) : 1u);
    const auto corpus = seeds();
    // The untouched seeds go first, so a failure on well-formed input shows before any mutation.
    for (const auto& seed : corpus) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (long i = 0; i < count; ++i) {
      // Works on a copy, so edits do not pile up from one round to the next; even rounds take the
      // version 2 seed and odd rounds version 3.
      auto data = corpus[static_cast<std::size_t>(i) % corpus.size()];
      mutate(data, random);
      LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("gguf_reader_fuzz: %ld mutations ran\n", count);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  return 0;
}
