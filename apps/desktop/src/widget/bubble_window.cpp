/*
 * Draws a bubble window's content through the registered render_bubble hook, or a plain round dark
 * fill when that hook is empty.
 */
#include "apps/desktop/src/widget/bubble_window.h"

#include "apps/desktop/src/widget/capsule_hooks.h"
#include "platform/kit/app.h"
#include "platform/kit/window.h"

namespace orvix_desktop::bubble {

kit::Element Bubble::render(kit::Window& window, kit::Context<Bubble>& cx) {
  if (auto& content = capsule::capsule_hooks(cx.app()).render_bubble) {
    return content(*this, window, cx);
  }
  return kit::div().id("bubble").size_full().rounded_full().bg(kit::rgb(0x22242B));
}

}  // namespace orvix_desktop::bubble
