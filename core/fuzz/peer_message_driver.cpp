// The driver of the peer-message fuzz target where libFuzzer's coverage build is not available
// (g++): runs the target on the files given, or on random mutations of well-formed messages.
//
//   peer_message_fuzz FILE...            run each file once
//   peer_message_fuzz --mutate N [SEED]  run N mutations of the built-in seeds
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Well-formed starting points that also cover awkward shapes: an id given as a string, a repeated
// member, the largest 64-bit unsigned number, escaped characters and deep nesting. The same texts
// stand in fuzz_seeds() of peer_message_seeds.cpp, so a change here does not reach that list.
const std::vector<std::string> kSeeds = {
    R"({"type":"lines","lines":[]})",
    R"({"type":"lines","lines":[{"id":7,"speaker":"m2","at_ms":61250,"text":"Shall we start?","done":true,"by":"m1"},{"id":8,"speaker":"m1","at_ms":1,"text":"\t\"€\u0001","done":false}]})",
    R"({"lines":[["9","m3",5,"x",true,null],[9,"m3",5,"",true]],"type":"lines"})",
    R"({"type":"stop","x":1,"x":2})",
    R"({"type":"ask","handover":true,"claim":18446744073709551615})",
    R"(["ask",false,null])",
    R"({"type":"answer","accepted":true})",
    R"({"type":"poke","room":"r","room_name":"Design","from":"Ann","at":1700000000,"key":"k"})",
    R"({"type":"over","room":"r","at":1700000000})",
    R"([[[[[[[[[[[[[[[[{"type":"stop"}]]]]]]]]]]]]]]]])",
};

void mutate(std::string& data, std::mt19937& random) {
  // Ends with the three UTF-8 bytes of the euro sign and 0xFF, so that single insertions can break
  // multi-byte characters.
  static const char kSignificant[] = "{}[]\",:\\0123456789-.eE tfnul\xE2\x82\xAC\xFF";
  std::uniform_int_distribution<int> kind(0, 4);
  // Must not be called on empty data, where size() - 1 would wrap; the loop condition stops before
  // that.
  auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random); };
  const int steps = std::uniform_int_distribution<int>(1, 4)(random);
  for (int i = 0; i < steps && !data.empty(); ++i) {
    // Drawn on every step, even when the chosen kind does not use it. Moving it into the cases
    // would change which mutations a given seed number produces.
    const char significant = kSignificant[random() % (sizeof kSignificant - 1)];
    switch (kind(random)) {
      case 0:
        data[at()] ^= static_cast<char>(1u << (random() % 8));
        break;
      case 1:
        data[at()] = significant;
        break;
      case 2: {  // duplicate a piece: repeated members, deeper nesting, more lines
        const std::size_t from = at();
        // substr shortens the piece at the end of the data, so up to 63 bytes are copied; a length
        // of 0 changes nothing.
        data.insert(at(), data.substr(from, random() % 64));
        break;
      }
      case 3:
        data.insert(at(), 1, significant);
        break;
      case 4:
        // The only kind that shortens the data, by one to eight bytes, and so the only one that
        // can empty it.
        data.erase(at(), 1 + random() % 8);
        break;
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
    // Without a seed argument the generator starts from 1, so a plain run can be repeated.
    std::mt19937 random(argc >= 4 ? static_cast<std::uint32_t>(std::stoul(argv[3])) : 1u);
    // Runs each seed unmutated before the random part.
    for (const auto& seed : kSeeds) run(seed);
    for (long i = 0; i < count; ++i) {
      // A fresh copy each round keeps every input within four steps of a seed. With ten seeds,
      // round 12 uses seed 2.
      std::string data = kSeeds[static_cast<std::size_t>(i) % kSeeds.size()];
      mutate(data, random);
      run(data);
    }
    std::printf("peer_message_fuzz: %ld mutations ran\n", count);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    // Binary mode hands the bytes to the target unchanged, so a saved input is replayed exactly.
    std::ifstream in(argv[i], std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    run(data);
  }
  return 0;
}
