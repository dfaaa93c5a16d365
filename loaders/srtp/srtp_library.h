// libsrtp (SRTP, the encryption of a call's media) is opened with dlopen the first time
// libwebrtc calls it, when a call is keyed, never at start-up: it and the NSS libraries behind it
// would be loaded with the program otherwise. The program links no libsrtp: srtp_library.cpp
// defines each libsrtp function libwebrtc calls, and each forwards to the function of that name
// in the opened library.
//
// A libwebrtc that calls a libsrtp function not in the table there fails to link: add a line.
//
// When the library cannot be opened, every forwarded call fails the way libsrtp reports a
// failure (srtp_err_status_fail, a null pointer, nothing done), so no media is sent or taken in
// the clear; load_error() gives the sentence that says why.
#pragma once

#include <optional>
#include <string>

namespace orvix_srtp {

// Opens the library once for the process; none when it is there, else a sentence that names
// what is missing.
[[nodiscard]] const std::optional<std::string>& load_error();

// Whether the library is open already (without opening it).
[[nodiscard]] bool loaded();

// Opens `name` and finds every function of the table in it: none when all are there, else the
// sentence of load_error(). Nothing stays open after a failure.
[[nodiscard]] std::optional<std::string> try_open(const std::string& name);

}  // namespace orvix_srtp
