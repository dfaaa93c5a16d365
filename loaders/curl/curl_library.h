// libcurl (HTTP to the service, model downloads) is opened with dlopen the first time any of its
// functions is called, never at start-up: it and the TLS, LDAP, SSH, IDN and HTTP/2 libraries
// behind it would be loaded with the program otherwise. The program links no libcurl:
// curl_library.cpp defines each libcurl function our code calls, and each forwards to the
// function of that name in the opened library.
//
// A call to a libcurl function that is not in the table there fails to link: add a line for it.
//
// When the library cannot be opened, every forwarded call fails the way libcurl reports a
// failure (CURLE_FAILED_INIT, a null handle, nothing done) and curl_easy_strerror() gives the
// sentence of load_error().
#pragma once

#include <optional>
#include <string>

namespace orvix_curl {

// Opens the library once for the process; none when it is there, else a sentence that names
// what is missing.
[[nodiscard]] const std::optional<std::string>& load_error();

// Whether the library is open already (without opening it).
[[nodiscard]] bool loaded();

// Opens `name` and finds every function of the table in it: none when all are there, else the
// sentence of load_error(). Nothing stays open after a failure.
[[nodiscard]] std::optional<std::string> try_open(const std::string& name);

}  // namespace orvix_curl
