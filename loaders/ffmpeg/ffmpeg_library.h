// FFmpeg's libraries (libavutil, libswresample, libavcodec, libavformat) are opened with dlopen
// the first time any of their functions is called, never at start-up. The program links no
// FFmpeg library: ffmpeg_library.cpp defines each FFmpeg function that our code or libwebrtc
// calls, and each forwards to the function of that name in the opened library.
//
// A call to an FFmpeg function that is not in the table there fails to link: add a line for it.
//
// When the libraries cannot be opened, every forwarded call fails the way FFmpeg reports a
// failure (a negative error code, a null pointer, nothing done) and av_strerror() gives the
// sentence of library().load_error(), which code that starts FFmpeg work asks first.
#pragma once

#include <string>
#include <vector>

#include "loaders/dlopen/process_library.h"

namespace orvix_ffmpeg {

// The process's FFmpeg libraries, opened in the order of library_names().
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library();

// Whether the installed FFmpeg decodes H.264. Asked once for the process; when the libraries are
// not open yet, libavcodec is opened for the question only and closed again, so that a call
// that never receives H.264 does not keep FFmpeg and the many libraries it pulls in (a sanitizer
// build keeps them, for its leak check).
[[nodiscard]] bool has_h264_decoder();

// The file names the libraries are opened by: the major versions of the headers we build with.
[[nodiscard]] const std::vector<std::string>& library_names();

}  // namespace orvix_ffmpeg
