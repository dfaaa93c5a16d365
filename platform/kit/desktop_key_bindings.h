// The desktop program's sixteen key bindings and the actions they trigger.
//
// Usage (application set-up, once, before the first window opens):
//   kit::install_desktop_key_bindings(app);
// installs them in three batches: "ctrl-," alone (no context), "escape" for the fullscreen share
// ("ScreenFullscreen"), then the fourteen text-field keys ("TextInput"). Every action is also
// registered by name. The actions' handlers belong to the program.
#pragma once

#include "platform/kit/action.h"
#include "platform/kit/keymap.h"

namespace orvix_desktop {
KIT_ACTION(settings, OpenSettings)
KIT_ACTION(fullscreen, Exit)
KIT_ACTION(text_input, Backspace)
KIT_ACTION(text_input, Delete)
KIT_ACTION(text_input, Left)
KIT_ACTION(text_input, Right)
KIT_ACTION(text_input, SelectLeft)
KIT_ACTION(text_input, SelectRight)
KIT_ACTION(text_input, SelectAll)
KIT_ACTION(text_input, Home)
KIT_ACTION(text_input, End)
KIT_ACTION(text_input, Paste)
KIT_ACTION(text_input, Copy)
KIT_ACTION(text_input, Cut)
KIT_ACTION(text_input, Submit)
KIT_ACTION(text_input, Cancel)
}  // namespace orvix_desktop

namespace kit {

class App;

inline constexpr const char* kScreenFullscreenContext = "ScreenFullscreen";
inline constexpr const char* kTextInputContext = "TextInput";

// The three batches, in binding order.
[[nodiscard]] std::vector<std::vector<KeyBinding>> desktop_key_binding_batches();

void install_desktop_key_bindings(App& app);

}  // namespace kit
