// libjpeg, which decodes the pictures of cameras that send JPEG (through libyuv), is opened with
// dlopen the first time one of its functions is called, never with the program. The program
// links no libjpeg: jpeg_library.cpp defines each libjpeg function libyuv calls, and each
// forwards to the function of that name in the opened library.
//
// A call to a libjpeg function that is not in the table there fails to link: add a line.
//
// When the library cannot be opened, the forwarded calls do nothing and give libjpeg's values for
// a failure (no header, no lines); library().load_error() gives the sentence, which a decoder
// checks before it starts.
#pragma once

#include "loaders/dlopen/process_library.h"

namespace orvix_jpeg {

// The process's libjpeg.
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library();

}  // namespace orvix_jpeg
