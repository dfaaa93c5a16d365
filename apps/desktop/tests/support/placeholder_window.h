// A plain window that shows its title: what the tests open in place of a window's own view, so
// that the flow around it (first window, closing, quitting) runs without drawing the real one.
// Main thread only.
#pragma once

#include "platform/kit/elements/element.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/app/window_handle.h"
#include "platform/kit/window_system/window_system.h"

#include <expected>
#include <string>

namespace kit {
class App;
class Window;
template <class T>
class Context;
}  // namespace kit

namespace orvix_desktop::shell {

struct PlaceholderView {
  std::string title;
  kit::Element render(kit::Window& window, kit::Context<PlaceholderView>& cx);
};

// Opens a window with `options` whose view shows the options' title.
[[nodiscard]] std::expected<kit::AnyWindowHandle, kit::Error> open_placeholder_window(
    kit::App& app, const kit::WindowOptions& options);

}  // namespace orvix_desktop::shell
