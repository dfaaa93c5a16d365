// Where the pictures of a recording with the screen come from: the main display through the
// screen capturer (screen/main_display_source.h), or a test's own pictures.
//
//   auto source = make_source();                 // on the thread that captures
//   auto [width, height] = source->size();
//   source->capture([&](const ScreenPicture& picture) { ... });   // runs before it returns
//
// A source is made, used and destroyed on one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace orvix_core::record {

// One captured picture: 32-bit pixels, bytes B, G, R, A in memory. Valid during the call only.
struct ScreenPicture {
  const std::uint8_t* argb = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // The size of the pictures, as the source started.
  [[nodiscard]] virtual std::pair<int, int> size() const = 0;
  // Captures one picture and hands it to `take` (not at all when the screen had nothing new
  // to give this time). An error when the screen can no longer be captured.
  [[nodiscard]] virtual std::expected<void, std::string> capture(
      const std::function<void(const ScreenPicture&)>& take) = 0;
};

// Makes a source, or says in a sentence why there is none.
using ScreenSourceMaker =
    std::function<std::expected<std::unique_ptr<ScreenSource>, std::string>()>;

}  // namespace orvix_core::record
