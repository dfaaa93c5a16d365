// The bundled UI font (Inter, from Debian's fonts-inter), loaded into Qt at start so that text
// measures the same on every machine.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <thread>

#include "platform/kit/foundation/error.h"

namespace kit {

inline constexpr const char* kUiFontFamily = "Inter";

// Registers the Inter faces with Qt; needs a QGuiApplication. Safe to call more than once; main
// thread. Waits for a registration start_loading_ui_fonts() began.
[[nodiscard]] std::expected<void, Error> load_ui_fonts();

// Registers the Inter faces on a thread of its own: reading six faces and their character sets
// takes a few milliseconds that the first window's set-up and mapping need not wait for. Needs a
// QGuiApplication (Qt's font database is safe to use from any thread); main thread. Text waits
// for it (wait_for_ui_fonts) before it makes its first font; the QGuiApplication must outlive
// the wait.
void start_loading_ui_fonts();

// Ends a registration start_loading_ui_fonts() began, logging a warning if the font could not be
// registered (text then falls back to the system font). Returns at once when none is running;
// main thread.
void wait_for_ui_fonts();

// Whether the machine has fonts for every writing system `utf8` uses beyond what the UI font
// covers (Chinese, Japanese and Korean): false when one of them would be drawn as empty boxes.
// Needs a QGuiApplication; main thread.
[[nodiscard]] bool fonts_cover(std::string_view utf8);

// Fontconfig reads its configuration files and its font caches the first time a font is asked
// for, several milliseconds that the first window would wait for. Started before the
// QApplication is made, this reads them on a thread of its own meanwhile, as the configuration
// of the process that Qt then finds. Join it before the first font is used.
[[nodiscard]] std::jthread read_font_configuration();

}  // namespace kit
