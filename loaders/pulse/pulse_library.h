// PulseAudio's client libraries (libpulse, libpulse-simple) are opened with dlopen the first
// time any of their functions is called, never at start-up: they and the sound-file and codec
// libraries behind them (libsndfile, FLAC, Vorbis, MPEG audio) would be loaded with the program
// otherwise. The program links neither: pulse_library.cpp defines each PulseAudio function our
// code calls, and each forwards to the function of that name in the opened library.
//
// A call to a PulseAudio function that is not in the table there fails to link: add a line.
//
// When the libraries cannot be opened, every forwarded call fails the way PulseAudio reports a
// failure (a null pointer, a negative number, a failed state, PA_ERR_NOTSUPPORTED in an error
// out-parameter) and pa_strerror() gives the sentence of load_error().
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvix_pulse {

// Opens the libraries once for the process; none when they are there, else a sentence that names
// what is missing.
[[nodiscard]] const std::optional<std::string>& load_error();

// Whether the libraries are open already (without opening them).
[[nodiscard]] bool loaded();

// Opens `names` (libpulse's, then libpulse-simple's) and finds every function of the table in
// them: none when all are there, else the sentence of load_error(). Nothing stays open after.
[[nodiscard]] std::optional<std::string> try_open(const std::vector<std::string>& names);

}  // namespace orvix_pulse
