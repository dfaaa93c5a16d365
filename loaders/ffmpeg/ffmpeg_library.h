// FFmpeg's libraries (libavutil, libswresample, libavcodec, libavformat) are opened with dlopen
// the first time any of their functions is called, never at start-up. The program links no
// FFmpeg library: ffmpeg_library.cpp defines each FFmpeg function that our code or libwebrtc
// calls, and each forwards to the function of that name in the opened library.
//
// A call to an FFmpeg function that is not in the table there fails to link: add a line for it.
//
// When the libraries cannot be opened, every forwarded call fails the way FFmpeg reports a
// failure (a negative error code, a null pointer, nothing done) and av_strerror() gives the
// sentence of load_error(). Code that starts FFmpeg work asks load_error() first.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvix_ffmpeg {

// Opens the libraries once for the process; none when they are there, else a sentence that names
// what is missing.
[[nodiscard]] const std::optional<std::string>& load_error();

// Whether the libraries are open already (without opening them).
[[nodiscard]] bool loaded();

// Whether the installed FFmpeg decodes H.264. Asked once for the process; when the libraries are
// not open yet, libavcodec is opened for the question only and closed again, so that a call
// that never receives H.264 does not keep FFmpeg and the many libraries it pulls in (a sanitizer
// build keeps them, for its leak check).
[[nodiscard]] bool has_h264_decoder();

// The file names the libraries are opened by: the major versions of the headers we build with.
[[nodiscard]] const std::vector<std::string>& library_names();

// Opens the named libraries, in order, into `handles`; none when all opened, else the sentence
// of load_error(). Handles opened before a failure are closed again.
[[nodiscard]] std::optional<std::string> open_libraries(const std::vector<std::string>& names,
                                                        std::vector<void*>& handles);

}  // namespace orvix_ffmpeg
