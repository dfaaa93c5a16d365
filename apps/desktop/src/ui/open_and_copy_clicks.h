// The presses that open a web address or copy a text, for any page: each holds its data by value
// and runs once per click. Main thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/kit/elements/interactivity.h"

namespace orvix_desktop::ui {

// Writes `text` to the clipboard as one plain-text entry.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> copy_to_clipboard_on_click(std::string text);
// Opens a web address with the desktop's default handler; only http and https addresses.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> open_url_on_click(std::string url);

// Whether `url` may be handed to the desktop's handler: http:// or https:// with a host.
[[nodiscard]] bool is_web_address(std::string_view url);

}  // namespace orvix_desktop::ui
