// The room page: the right-hand page of the home window while a room is selected. From it the
// user starts or joins the room's call, copies its link, opens its access window and its
// settings, removes it from this computer with two clicks, sees the call going on in it and
// browses its past calls. It keeps nothing between renders: everything comes from the Shell and
// the Home at each render (room_page_model.h), and every press updates the Home, the Shell or
// the call, which notify.
//
// Main thread, inside the Home's render.
#pragma once

#include <string_view>

#include "apps/desktop/src/windows/home/home.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::shell {
struct Shell;
}

namespace orvix_desktop::home {

[[nodiscard]] kit::Element render_room_page(const home::Home& home, const shell::Shell& shell,
                                            std::string_view room_id, kit::Context<home::Home>& cx);

}  // namespace orvix_desktop::home
