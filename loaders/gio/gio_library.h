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
// null pointer, FALSE or nothing done, with the sentence of load_error() in its GError when it
// takes one; an asynchronous call is never answered.
#pragma once

#include <optional>
#include <string>

namespace orvix_gio {

// Opens the libraries once for the process; none when they are there, else a sentence that
// names what is missing.
[[nodiscard]] const std::optional<std::string>& load_error();

// Whether the libraries are open already (without opening them).
[[nodiscard]] bool loaded();

// Opens `name` and finds every function of the table in it: none when all are there, else the
// sentence of load_error(). Nothing stays open after a failure.
[[nodiscard]] std::optional<std::string> try_open(const std::string& name);

}  // namespace orvix_gio
