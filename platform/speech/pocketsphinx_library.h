// pocketsphinx and sphinxbase are opened with dlopen when the first decoder is made, never at
// start-up: they and the numeric libraries behind them (LAPACK, BLAS, the Fortran runtime) would
// be loaded with the program otherwise. pocketsphinx_library.cpp defines each of their functions
// the recogniser calls, and each forwards to the function of that name in the opened library.
//
// A call to a function that is not in the table there fails to link: add a line for it.
//
// When the library cannot be opened, every forwarded call fails the way pocketsphinx reports a
// failure (a null pointer, a negative number, nothing done); pocketsphinx_load_error() says why.
#pragma once

#include <optional>
#include <string>

namespace speech {

// Opens the library once for the process; none when it is there, else a sentence that names
// what is missing.
[[nodiscard]] const std::optional<std::string>& pocketsphinx_load_error();

}  // namespace speech
