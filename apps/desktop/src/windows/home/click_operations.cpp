/*
 * Builds the click listeners of the home pages. Each one looks up the home actions when it is
 * clicked and passes them the data it carries, so building a listener has no effect by itself.
 */
#include "apps/desktop/src/windows/home/click_operations.h"

#include "apps/desktop/src/windows/home/home_actions.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::home {

kit::MouseListener<kit::ClickEvent> join_room_on_click(std::string room_id) {
  // The listener owns the id because it outlives this call. It passes the id on without moving it
  // out, so a second click still finds it.
  return [room_id = std::move(room_id)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    home_actions(app).join_saved_room(app, room_id);
  };
}

kit::MouseListener<kit::ClickEvent> open_room_access_on_click(std::string room_id) {
  return [room_id = std::move(room_id)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    home_actions(app).open_room_access(app, room_id);
  };
}

kit::MouseListener<kit::ClickEvent> keep_as_room_on_click(std::string room_id, std::string name) {
  return [room_id = std::move(room_id), name = std::move(name)](const kit::ClickEvent&,
                                                                kit::Window&, kit::App& app) {
    home_actions(app).keep_as_room(app, room_id, name);
  };
}

kit::MouseListener<kit::ClickEvent> call_again_on_click(std::string room_id, std::string name,
                                                        bool one_time) {
  return [room_id = std::move(room_id), name = std::move(name), one_time](
             const kit::ClickEvent&, kit::Window&, kit::App& app) {
    home_actions(app).call_again(app, room_id, name, one_time);
  };
}

}  // namespace orvix_desktop::home
