/*
 * Draws a title centred on a dark background and opens a window with that as its whole content.
 */
#include "apps/desktop/tests/support/placeholder_window.h"

#include "platform/kit/app/app.h"
#include "platform/kit/style/color.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::shell {

kit::Element PlaceholderView::render(kit::Window&, kit::Context<PlaceholderView>&) {
  return kit::div()
      .flex()
      .flex_col()
      .items_center()
      .justify_center()
      .size_full()
      .bg(kit::rgb(0x17181C))
      .text_color(kit::rgb(0xE8E9ED))
      .child(kit::text(title).text_size(18));
}

std::expected<kit::AnyWindowHandle, kit::Error> open_placeholder_window(
    kit::App& app, const kit::WindowOptions& options) {
  auto opened = app.open_window<PlaceholderView>(options, [&options](kit::Window&, kit::App& a) {
    // The view holds its own copy of the title, so it does not depend on the caller's options once
    // it is made.
    return a.insert(PlaceholderView{.title = options.title});
  });
  if (!opened) return std::unexpected(opened.error());
  // Callers get a handle that does not name the view type, the same for whichever view a window
  // has.
  return opened->any();
}

}  // namespace orvix_desktop::shell
