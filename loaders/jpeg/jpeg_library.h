// libjpeg, which decodes the pictures of cameras that send JPEG (through libyuv), is opened with
// dlopen the first time one of its functions is called, never with the program. The program
// links no libjpeg: jpeg_library.cpp defines each libjpeg function libyuv calls, and each
// forwards to the function of that name in the opened library.
//
// A call to a libjpeg function that is not in the table there fails to link: add a line.
//
// When the library cannot be opened, the forwarded calls do nothing and give libjpeg's values for
// a failure (no header, no lines); load_error() gives the sentence, which a decoder checks
// before it starts.
#pragma once

#include <optional>
#include <string>

namespace orvix_jpeg {

// Opens the library once for the process; none when it is there, else a sentence that names
// what is missing.
[[nodiscard]] const std::optional<std::string>& load_error();

// Whether the library is open already (without opening it).
[[nodiscard]] bool loaded();

// Opens `name` and finds every function of the table in it: none when all are there, else the
// sentence of load_error(). Nothing stays open after a failure.
[[nodiscard]] std::optional<std::string> try_open(const std::string& name);

}  // namespace orvix_jpeg
