// The widget's render: lays its members out, brings its bubble windows in line, places its
// window and builds its element tree.
#include "apps/desktop/src/widget/capsule.h"

#include "apps/desktop/src/widget/capsule_hooks.h"
#include "apps/desktop/src/widget/capsule_summary.h"
#include "platform/kit/app.h"
#include "platform/kit/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::capsule {

kit::Element Capsule::render(kit::Window& window, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  if (!window_id) {
    window_id = window.id();
    this->window = orvix_linux::window::native_handle(app, window);
  }
  layout_capsule_members(*this, app);
  WidgetSummary summary = widget_state_summary(*this, app);
  kit::Element body = capsule_hooks(app).render_tiles
                          ? capsule_hooks(app).render_tiles(*this, summary, window, cx)
                          : kit::div();
  return kit::div()
      .id("capsule")
      .size_full()
      .overflow_hidden()
      .text_color(kit::rgb(0xF2F3F5))
      .text_size(13)
      .child(std::move(body));
}

}  // namespace orvix_desktop::capsule
