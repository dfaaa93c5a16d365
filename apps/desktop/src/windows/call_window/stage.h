// The call window's stage in its four modes: waiting alone, a grid of up to four tiles, one
// featured member over a strip of the others, and a shared screen beside a column of tiles.
//
// Main thread, inside the call window's render.
#pragma once

#include "apps/desktop/src/windows/call_window/regular.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"

namespace orvix_desktop::call_window {

struct StageInput {
  const call::Call& call;
  std::vector<kit::Entity<call::Member>> shown;  // the user first, then the others
  call_window::StageMode mode;
  std::optional<std::size_t> featured;  // index into call.members (featured mode)
  kit::Size viewport;
};

[[nodiscard]] kit::Element render_stage(Regular& view, const StageInput& input,
                                        kit::Context<Regular>& cx);

}  // namespace orvix_desktop::call_window
