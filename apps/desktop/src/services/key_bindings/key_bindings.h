// The desktop program's sixteen key bindings.
//
// Usage (application set-up, once, before the first window opens):
//   orvix_desktop::key_bindings::install(app);
// registers every action of actions.h by name and installs the bindings in three batches:
// "ctrl-," alone (no context), "escape" for the fullscreen share ("ScreenFullscreen"), then the
// fourteen text-field keys ("TextInput"). None is added, changed or removed later.
// Runs on the main thread, like everything that touches the kit::App.
#pragma once

#include <vector>

#include "apps/desktop/src/services/key_bindings/actions.h"
#include "platform/kit/input/keymap.h"

namespace kit {
class App;
}

namespace orvix_desktop::key_bindings {

// Declared by the root element of the fullscreen share window.
inline constexpr const char* kScreenFullscreenContext = "ScreenFullscreen";
// The settings window: Escape and Ctrl+W close it.
inline constexpr const char* kSettingsContext = "Settings";
// Declared by the text field's root element.
inline constexpr const char* kTextInputContext = "TextInput";

// The three batches, in binding order.
[[nodiscard]] std::vector<std::vector<kit::KeyBinding>> batches();

void install(kit::App& app);

}  // namespace orvix_desktop::key_bindings
