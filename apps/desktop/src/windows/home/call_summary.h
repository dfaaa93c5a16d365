// The home window's summary of the current call (home_call_state.h), read from the Call and its
// Members. Main thread, outside any update of the call or its members.
#pragma once

#include "apps/desktop/src/windows/home/home_call_state.h"
#include "core/store/store.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
struct Call;
}

namespace orvix_desktop::home {

// `connected` when the call has a connection start; `minutes` counted on the App's clock from
// it (0 for a start that lies ahead); the saved room's name before the call's own, "Call" when
// both are empty; the user's name first, then the others in the call's order.
[[nodiscard]] HomeCallState read_home_call_state(kit::App& app, const kit::Entity<call::Call>& call,
                                                 const orvix_core::store::Store& store);

}  // namespace orvix_desktop::home
