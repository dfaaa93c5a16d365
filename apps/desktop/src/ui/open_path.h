// The click action of a recording's open buttons: hands its one path to the desktop's opener
// (home/system_opener.h) each time it is clicked.
#pragma once

#include <string>

#include "platform/kit/interactivity.h"

namespace orvix_desktop::ui {

[[nodiscard]] kit::MouseListener<kit::ClickEvent> open_path_action(std::string path);

}  // namespace orvix_desktop::ui
