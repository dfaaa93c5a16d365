// Which encoder implementation a video sender asks for. The name is the value of the format
// parameter "x-livekit-video-encoder-backend" and the text of log messages.

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brenthal {

enum class VideoEncoderBackend : int32_t {
  Auto = 0,
  Software = 1,
  Hardware = 2,
  Nvenc = 3,
  Vaapi = 4,
  VideoToolbox = 5,
  PreEncoded = 6,
};

inline constexpr std::string_view kEncoderBackendKey = "x-livekit-video-encoder-backend";

[[nodiscard]] std::string_view backend_name(VideoEncoderBackend backend);
// Exact, case-sensitive names 1..6; "auto" and anything else give nothing.
[[nodiscard]] std::optional<VideoEncoderBackend> parse_backend(std::string_view name);

}  // namespace brenthal
