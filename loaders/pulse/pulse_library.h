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
// out-parameter) and pa_strerror() gives the sentence of library().load_error().
#pragma once

#include "loaders/dlopen/process_library.h"

namespace orvix_pulse {

// The process's libpulse and libpulse-simple, opened in that order.
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library();

}  // namespace orvix_pulse
