// Rows of the home window's side panel and the choice chips of the summaries settings.
#pragma once

#include <string>

#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// The hover group that a side-panel row names, so that its children can light up with it.
inline constexpr const char* kRowGroup = "row";

// A room row of the side panel, without children: the caller adds the avatar (avatar.h), the
// label and any badges. Lit while selected, faintly lit while hovered otherwise.
[[nodiscard]] kit::Element side_room_row(kit::ElementId id, bool selected);
// The row's title and subtitle, each on one truncated line.
[[nodiscard]] kit::Element side_room_label(std::string title, std::string subtitle);
// A choice chip: light while selected.
[[nodiscard]] kit::Element model_setup_row(kit::ElementId id, std::string label, bool selected);
// The chip that asks the provider for its model list.
[[nodiscard]] kit::Element list_models_chip(std::string label);

}  // namespace orvix_desktop::ui
