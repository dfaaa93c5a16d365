// libsecret, the client of the desktop's keyring (the Secret Service), is opened with dlopen the
// first time one of its functions is called (the saved sign-in is read on a thread of its own
// while the first window starts), never with the program. The program links no libsecret:
// secret_library.cpp defines each libsecret function our keyring store calls, and each forwards
// to the function of that name in the opened library.
//
// A call to a libsecret function that is not in the table there fails to link: add a line.
//
// When the library cannot be opened, a forwarded call fails the way libsecret reports a failure
// (a null pointer or FALSE, with the sentence of library().load_error() in its GError);
// library().load_error() gives the sentence. secret_service_search_for_dbus_paths_sync, which
// libsecret marks as subject to change, may be missing from a libsecret that serves every other
// call: that one then fails the same way, with a GError that says so.
#pragma once

#include "loaders/dlopen/process_library.h"

namespace orvix_secret {

// The process's libsecret.
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library();

}  // namespace orvix_secret
