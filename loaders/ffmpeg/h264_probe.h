// Whether the installed FFmpeg decodes H.264, asked without leaving FFmpeg in the program.
//
//   std::optional<bool> has = probe_h264_in_child();  // none: no child could answer
//   if (!has) has = probe_h264_here(/*close=*/true);
//
// Opening libavcodec pulls in some ninety libraries, and closing it does not unload them all:
// the dynamic loader keeps any library that defines unique C++ symbols (libx265, with libnuma
// behind it: about 1 MB resident), so the question asked in the program itself costs that much
// for the rest of its life. probe_h264_in_child() asks a child process instead: this program's
// own file, started with kH264ProbeArgument as its only argument, which a constructor in
// h264_probe.cpp answers before main() by its exit status (0: the decoder is there, 1: not).
// Both block the calling thread while the libraries load.
#pragma once

#include <optional>

namespace orvix_ffmpeg {

inline constexpr const char* kH264ProbeArgument = "--orvix-ffmpeg-h264-probe";

// Opens libavutil and libavcodec in this process and asks for the H.264 decoder; false when
// they cannot be opened. `close`: close them again afterwards (what stays is said above).
[[nodiscard]] bool probe_h264_here(bool close);

// The same question asked of a child process; none when no child could be started or it ended
// without an answer (killed, say), and the caller asks here.
[[nodiscard]] std::optional<bool> probe_h264_in_child();

}  // namespace orvix_ffmpeg
