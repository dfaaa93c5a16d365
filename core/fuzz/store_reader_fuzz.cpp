// Fuzz target of the strict JSON reader and the local store's reader: any bytes must give a
// store or an error, never a crash; and a store that reads must write text that reads back
// as the same store and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/store/store_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto store = orvix_core::store::read_store(text);
  if (!store) return 0;
  const std::string written = orvix_core::store::write_store(*store);
  auto again = orvix_core::store::read_store(written);
  if (!again || !(*again == *store) || orvix_core::store::write_store(*again) != written) {
    std::fprintf(stderr, "store did not survive a round trip:\n%.*s\n", static_cast<int>(size),
                 text.data());
    std::abort();
  }
  return 0;
}
