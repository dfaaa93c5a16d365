// pocketsphinx and sphinxbase are opened with dlopen while a decoder needs them, never at
// start-up: they and the numeric libraries behind them (LAPACK, BLAS, the Fortran runtime) would
// be loaded with the program otherwise, and they are closed again when the last decoder is gone
// (their pages would stay in the process after a transcript). pocketsphinx_library.cpp defines
// each of their functions the recogniser calls, and each forwards to the function of that name
// in the opened library.
//
// A call to a function that is not in the table there fails to link: add a line for it.
//
// While the library is not open, every forwarded call fails the way pocketsphinx reports a
// failure (a null pointer, a negative number, nothing done).
#pragma once

#include <optional>
#include <string>

namespace speech {

// Holds the library open for one more user (opening it for the first); none when it is open,
// else a sentence that names what is missing. Every hold that succeeded is released once, after
// the user's last call.
[[nodiscard]] std::optional<std::string> hold_pocketsphinx();
void release_pocketsphinx();

}  // namespace speech
