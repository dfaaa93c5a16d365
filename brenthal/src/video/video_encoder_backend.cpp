/*
 * Translates encoder backends to names and back through one table indexed by the enum's value, so
 * the table's order must follow the enum: "nvenc" sits at index 3.
 */
#include "brenthal/src/video/video_encoder_backend.h"

#include <array>

namespace brenthal {
namespace {
constexpr std::array<std::string_view, 7> kNames = {"auto",  "software",     "hardware",  "nvenc",
                                                    "vaapi", "videotoolbox", "preencoded"};
}

std::string_view backend_name(VideoEncoderBackend backend) {
  // A negative value becomes a huge size_t, so it misses the table too.
  auto index = static_cast<size_t>(backend);
  return index < kNames.size() ? kNames[index] : "auto";
}

std::optional<VideoEncoderBackend> parse_backend(std::string_view name) {
  for (size_t i = 1; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<VideoEncoderBackend>(i);
  return std::nullopt;
}

}  // namespace brenthal
