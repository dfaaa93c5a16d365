// The actions the desktop program's key bindings trigger. Their handlers belong to the views and
// the application set-up that listen for them: the text field for `text_input::*`, the fullscreen
// share window for `fullscreen::Exit`, the application for `settings::OpenSettings`.
#pragma once

#include "platform/kit/input/action.h"

namespace orvix_desktop::key_bindings {
KIT_ACTION(settings, OpenSettings)
KIT_ACTION(settings, CloseSettings)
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
}  // namespace orvix_desktop::key_bindings
