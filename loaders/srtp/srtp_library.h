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
// the clear; library().load_error() gives the sentence that says why.
#pragma once

#include "loaders/dlopen/process_library.h"

namespace orvix_srtp {

// The process's libsrtp.
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library();

}  // namespace orvix_srtp
