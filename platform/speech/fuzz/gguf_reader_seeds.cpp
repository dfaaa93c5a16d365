// Seeds of the GGUF fuzz target for the mutation driver: small well-formed files of both
// versions made with our writer. Any byte may matter in a binary format.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/gguf_writer.h"

std::vector<std::string> fuzz_seeds() {
  std::vector<std::string> out;
  for (std::uint32_t version : {2u, 3u}) {
    speech::GgufWriter writer(version);
    writer.add("general.architecture", speech::GgufValue{std::string("silero-vad")});
    writer.add("general.alignment", speech::GgufValue{std::uint32_t{32}});
    writer.add("langs", speech::gguf_string_array({"en", "de", "fr"}));
    writer.add("count", speech::GgufValue{std::uint64_t{7}});
    std::vector<float> a(24, 0.5f);
    writer.add_f32_tensor("a", {4, 6}, a);
    writer.add_f32_tensor("b", {2}, std::span(a).first(2));
    const auto bytes = writer.bytes();
    out.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return out;
}

std::string_view fuzz_alphabet() { return {}; }
