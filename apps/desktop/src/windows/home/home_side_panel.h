// The side panel of the home window: a quick call or the current call, "Restore hidden rooms",
// the Rooms/History switch with the new-room button, the account area, the list, and the row of
// the signed-in person. Built from the Shell and the Home at every render; keeps no state.
#pragma once

#include "apps/desktop/src/windows/home/home.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::shell {
struct Shell;
}

namespace orvix_desktop::home {

[[nodiscard]] kit::Element render_side_panel(const Home& home, const shell::Shell& shell,
                                             kit::Context<Home>& cx);

// Flips the account area; closing it also empties the Shell's notice. Renders.
void toggle_account_area(Home& home, kit::Context<Home>& cx);

}  // namespace orvix_desktop::home
