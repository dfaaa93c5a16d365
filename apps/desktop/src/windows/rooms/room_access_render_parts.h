// The room-access window's render, shared by its two files: the frame of one render (the
// view, its window and context, the Shell, and the values derived once per render) and the
// small builders both use. Internal to the window's render; main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/rooms/room_access.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::rooms::render {

inline constexpr float kDimmed = 0.45f;

using Step = std::function<void(RoomAccess&, kit::Context<RoomAccess>&)>;

// A click listener that runs `step` on the view while it exists.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> on_view(const kit::WeakEntity<RoomAccess>& weak,
                                                          Step step);
// Runs an action; copies a text.
[[nodiscard]] Step run(shell::RoomAccessAction action, std::string target = {});
[[nodiscard]] Step copy(std::string text);
// A row of a list: a growing left block (a line and a paragraph) and the row's buttons.
[[nodiscard]] kit::Element list_row(std::string line, std::string paragraph,
                                    std::vector<kit::Element> buttons);

struct Frame {
  RoomAccess& view;
  kit::Window& window;
  kit::Context<RoomAccess>& cx;
  const shell::Shell& shell;
  kit::WeakEntity<RoomAccess> weak;
  bool idle = false;   // neither busy nor stopped: action buttons are drawn undimmed
  bool owner = false;  // owns_room, once per render

  // `element` dimmed when it `dims` and the window is not idle.
  [[nodiscard]] kit::Element dim(kit::Element element, bool dims) const;
};

// The owner's sections of a loaded room: invitations (private rooms), People, Not accepted yet
// and Close room.
void owner_sections(const Frame& f, kit::Element& column);

}  // namespace orvix_desktop::rooms::render
