// GIO, the D-Bus client of GLib (with GObject beneath it), is opened with dlopen the first time
// one of its functions is called, never at start-up: with the libraries behind it it would be
// loaded with the program otherwise, before the first window, which uses none of them (the
// portal's screen share and key state, and the keyring through libsecret, call it later). The
// program links no GIO: gio_library.cpp defines each GIO and GObject function that our code or
// libwebrtc calls, and each forwards to the function of that name in the opened libraries.
//
// A call to a GIO function that is not in the table there fails to link: add a line for it.
//
// When the libraries cannot be opened, a forwarded call fails the way GIO reports a failure: a
// null pointer, FALSE or nothing done, with the sentence of library().load_error() in its GError
// when it takes one; an asynchronous call is never answered.
#pragma once

#include "loaders/dlopen/process_library.h"

namespace orvix_gio {

// The process's GIO and GObject, opened GObject first.
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library();

}  // namespace orvix_gio
