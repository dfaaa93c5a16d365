// libsecret, the client of the desktop's keyring (the Secret Service), is opened with dlopen the
// first time one of its functions is called (the saved sign-in is read on a thread of its own
// while the first window starts), never with the program. The program links no libsecret:
// secret_library.cpp defines each libsecret function our keyring store calls, and each forwards
// to the function of that name in the opened library.
//
// A call to a libsecret function that is not in the table there fails to link: add a line.
//
// When the library cannot be opened, a forwarded call fails the way libsecret reports a failure
// (a null pointer or FALSE, with the sentence of load_error() in its GError); load_error()
// gives the sentence.
#pragma once

#include <optional>
#include <string>

namespace orvix_secret {

// Opens the library once for the process; none when it is there, else a sentence that names
// what is missing.
[[nodiscard]] const std::optional<std::string>& load_error();

// Whether the library is open already (without opening it).
[[nodiscard]] bool loaded();

// Opens `name` and finds every function of the table in it: none when all are there, else the
// sentence of load_error(). Nothing stays open after a failure.
[[nodiscard]] std::optional<std::string> try_open(const std::string& name);

}  // namespace orvix_secret
