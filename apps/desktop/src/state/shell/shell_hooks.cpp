/*
 * Hands out the installed hooks by reference, not as a copy.
 */
#include "apps/desktop/src/state/shell/shell_hooks.h"

#include "platform/kit/app/app.h"

namespace orvix_desktop::shell {

ShellHooks& shell_hooks(kit::App& app) { return app.global<ShellHooks>(); }

}  // namespace orvix_desktop::shell
