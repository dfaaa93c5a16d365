// The program's own answers to the Shell's hooks: the real window builders and the call
// engine's entry points. Start-up installs them; tests start from them and replace a few.
#pragma once

#include "apps/desktop/src/state/shell/shell_hooks.h"

namespace orvix_desktop::app {

[[nodiscard]] shell::ShellHooks default_shell_hooks();

}  // namespace orvix_desktop::app
