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
// sentence of library().load_error().
#pragma once

#include "loaders/dlopen/process_library.h"

namespace orvix_curl {

// The process's libcurl.
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library();

}  // namespace orvix_curl
