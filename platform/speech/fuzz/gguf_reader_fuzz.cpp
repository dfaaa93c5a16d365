// Fuzz target of the GGUF reader: any bytes must give a file or an error, never a crash, an
// out-of-bounds read or a huge allocation. Every tensor of a file that parses is read too.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/speech/gguf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = speech::parse_gguf(std::span(reinterpret_cast<const std::byte*>(data), size));
  if (!file) return 0;
  float sum = 0;
  for (const auto& tensor : file->tensors()) {
    if (auto values = file->f32_tensor(tensor.name)) {
      for (float v : *values) sum += v;
    }
  }
  volatile float sink = sum;
  (void)sink;
  return 0;
}
