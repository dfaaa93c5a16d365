// Main-thread checks and the kit's fatal error.
//
// The kit's state (entities, windows, effects) belongs to the thread that created the App, the Qt
// main thread in the program and the test thread in tests. Owning methods start with
// KIT_DCHECK_MAIN_THREAD(); a programming error that the kit cannot recover from (an entity
// updated inside its own update, a missing global) ends the process through fatal().
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Records the calling thread as the kit's main thread. Called by the App's constructor.
void mark_main_thread();

// True on the thread recorded by mark_main_thread() (and before any thread was recorded).
[[nodiscard]] bool on_main_thread();

// Logs `message` on the "kit" target and aborts.
[[noreturn]] void fatal(std::string_view message);

// Readable name of a C++ type, for fatal messages.
[[nodiscard]] std::string demangled_name(const char* mangled);

}  // namespace kit

#ifdef NDEBUG
#define KIT_DCHECK_MAIN_THREAD() ((void)0)
#else
#define KIT_DCHECK_MAIN_THREAD() \
  ((::kit::on_main_thread()) ? (void)0 : ::kit::fatal("kit state touched off the main thread"))
#endif
