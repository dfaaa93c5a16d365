/*
 * Moves the path into the returned listener, so the caller's string need not outlive the button.
 */
#include "apps/desktop/src/ui/open_path.h"

#include "apps/desktop/src/home/system_opener.h"

namespace orvix_desktop::ui {

kit::MouseListener<kit::ClickEvent> open_path_action(std::string path) {
  return [path = std::move(path)](const kit::ClickEvent&, kit::Window&, kit::App&) {
    home::open_with_system(path);
  };
}

}  // namespace orvix_desktop::ui
