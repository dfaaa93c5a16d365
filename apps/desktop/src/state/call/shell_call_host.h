// The CallHost of the program: the Shell's settings, the speech models on disk, the call window
// manager, the service client and the Shell's own steps.
//
// One per App, installed by the program's set-up and shared by its Calls. Main thread.
#pragma once

#include <memory>

#include "apps/desktop/src/state/call/call_host.h"

namespace orvix_desktop::call {

[[nodiscard]] std::shared_ptr<CallHost> make_shell_call_host();

}  // namespace orvix_desktop::call
