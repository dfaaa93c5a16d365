// The driver of our fuzz targets where libFuzzer's coverage build is not available (g++): runs
// the target on the files given, or on random mutations of the target's own well-formed seeds.
//
//   NAME FILE...            run each file once
//   NAME --mutate N [SEED]  run the seeds, then N mutations of them (SEED seeds the generator)
//
// Each target supplies `fuzz_seeds()` and `fuzz_alphabet()` (the bytes that matter to its format;
// empty means any byte) in a file of its own, linked only with this driver.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

std::vector<std::string> fuzz_seeds();
std::string_view fuzz_alphabet();

namespace {

void mutate(std::string& data, std::string_view alphabet, std::mt19937& random) {
  // Values that make lengths and counts interesting: empty, one, the 32- and 64-bit edges.
  static constexpr std::uint64_t kEdgeValues[] = {
      0, 1, 0xff, 0xffffffffull, 0x7fffffffffffffffull, ~0ull, 1ull << 32, 65537};
  auto byte = [&] {
    return alphabet.empty() ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
  };
  auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random); };
  const int steps = std::uniform_int_distribution<int>(1, 4)(random);
  for (int i = 0; i < steps && !data.empty(); ++i) {
    switch (std::uniform_int_distribution<int>(0, 6)(random)) {
      case 0:
        data[at()] ^= static_cast<char>(1u << (random() % 8));
        break;
      case 1:
        data[at()] = byte();
        break;
      case 2:
        data.resize(at());
        break;
      case 3: {  // duplicate a piece: repeated members, deeper nesting, more records
        const std::size_t from = at();
        data.insert(at(), data.substr(from, random() % 64));
        break;
      }
      case 4:
        data.insert(at(), 1, byte());
        break;
      case 5:
        data.erase(at(), 1 + random() % 8);
        break;
      case 6: {  // an edge value over a length or a count
        const std::uint64_t value = kEdgeValues[random() % std::size(kEdgeValues)];
        const std::size_t pos = at();
        if (pos + sizeof value <= data.size()) std::memcpy(data.data() + pos, &value, sizeof value);
        break;
      }
    }
  }
}

void run(const std::string& data) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--mutate") == 0) {
    const long count = std::stol(argv[2]);
    std::mt19937 random(argc >= 4 ? static_cast<std::uint32_t>(std::stoul(argv[3])) : 1u);
    const std::vector<std::string> corpus = fuzz_seeds();
    const std::string_view alphabet = fuzz_alphabet();
    for (const auto& seed : corpus) run(seed);
    for (long i = 0; i < count; ++i) {
      std::string data = corpus[static_cast<std::size_t>(i) % corpus.size()];
      mutate(data, alphabet, random);
      run(data);
    }
    std::printf("%s: %ld mutations ran\n", argv[0], count);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    run(data);
  }
  return 0;
}
