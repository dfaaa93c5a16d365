// The X extension libraries that only screen capture and the placing of windows call
// (libXcomposite, libXdamage, libXi, libXrandr, libXext's shared-memory images, libXtst and
// xcb-xinerama) are each opened with dlopen the first time one of their functions is called,
// never with the program. The program links none of them: xext_library.cpp defines each function
// our code and libwebrtc call, and each forwards to the function of that name in the opened
// library.
//
// A call to a function that is not in the tables there fails to link: add a line.
//
// When a library cannot be opened, its functions answer as a server without that extension does
// (the query functions say it is absent, others give a null pointer, zero or BadRequest), so
// callers take the way they take on such a server.
#pragma once

#include "loaders/dlopen/process_library.h"

namespace orvix_xext {

// The libraries, one table each.
enum class Library { Composite, Damage, Input, Randr, Shm, Test, Xinerama };

// The process's library of `which`.
[[nodiscard]] const orvix_dlopen::ProcessLibrary& library(Library which);

}  // namespace orvix_xext
