// The page of one past call: the title with a pager over the room's other calls, the people and
// the data the call used, "Keep as room" and "Call again" for a room that is not kept, and the
// Transcript, Summary and Recordings tabs. Built from a copy of the call at every render of the
// Home; keeps no state. A position past the room's calls shows the room page instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/windows/home/home.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::shell {
struct Shell;
}

namespace orvix_desktop::home {

[[nodiscard]] kit::Element render_past_call_page(const Home& home, const shell::Shell& shell,
                                                 std::string_view room_id, std::size_t position,
                                                 kit::Context<Home>& cx);

}  // namespace orvix_desktop::home
