// The bundled UI font (Inter, from Debian's fonts-inter), loaded into Qt at start so that text
// measures the same on every machine.
#pragma once

#include <expected>
#include <string>

#include "platform/kit/error.h"

namespace kit {

inline constexpr const char* kUiFontFamily = "Inter";

// Registers the Inter faces with Qt; needs a QGuiApplication. Safe to call more than once.
[[nodiscard]] std::expected<void, Error> load_ui_fonts();

}  // namespace kit
