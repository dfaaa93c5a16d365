// The actions of a room that is not kept, on its past call's page and on its room page: "Keep
// as room" and "Call again" (dimmed, with the reason, while a call is going on).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/windows/home/home.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::home {

[[nodiscard]] std::vector<kit::Element> past_call_actions(const Home& home,
                                                          std::string_view room_id,
                                                          std::string title, bool one_time);

}  // namespace orvix_desktop::home
