// The icon builder and the button family every window draws its controls with. Each builder
// returns a finished element; the caller adds the click handler and any tooltip (tooltip.h).
//
// Usage:
//   ui::button("join", "Join", ui::Icon::Phone, ui::ButtonStyle::Primary, false)
//       .on_click([](auto&, kit::Window&, kit::App& app) { ... });
#pragma once

#include <optional>
#include <string>

#include "apps/desktop/src/ui/button_style.h"
#include "apps/desktop/src/ui/icon.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// The icon, size x size, drawn in `colour`.
[[nodiscard]] kit::Element icon(Icon icon, float size, kit::Color colour);

// A labelled button: 28 high (24 when compact), the optional icon before the label.
[[nodiscard]] kit::Element button_element(kit::ElementId id, std::string label,
                                          std::optional<Icon> icon, ButtonStyle style,
                                          bool compact);
// The same, compact, with a name-and-number id (one per list row).
[[nodiscard]] kit::Element button_with_id_element(kit::ElementId id, std::string label,
                                                  std::optional<Icon> icon, ButtonStyle style);
// The clickable forms: a pointing hand, and slightly see-through while hovered.
[[nodiscard]] kit::Element button(kit::ElementId id, std::string label, std::optional<Icon> icon,
                                  ButtonStyle style, bool compact);
[[nodiscard]] kit::Element button_with_id(kit::ElementId id, std::string label,
                                          std::optional<Icon> icon, ButtonStyle style);
// A clickable Primary button, or Secondary when `secondary` is set.
[[nodiscard]] kit::Element settings_key_row(kit::ElementId id, std::string label,
                                            std::optional<Icon> icon, bool secondary, bool compact);
// A clickable Secondary button with a name-and-number id.
[[nodiscard]] kit::Element chip_button(kit::ElementId id, std::string label,
                                       std::optional<Icon> icon, bool compact);

// The icon of a square button of `side` and of a round one of `diameter`.
[[nodiscard]] float square_icon_size(float side);
[[nodiscard]] float round_icon_size(float diameter);

// A square icon-only button (sides 28, 26, 24 and 20 are in use), lit white while hovered.
[[nodiscard]] kit::Element icon_button(kit::ElementId id, Icon icon, float side);
// The round box a round button is drawn on, `diameter` across, its content centred: a pointing
// hand, and a left press on it stops there (the window it sits in never sees it as a press on
// its own background, which moves the window or takes a double click).
[[nodiscard]] kit::Element round_button_box(kit::ElementId id, float diameter);
// A round call-control button (diameters 32, 38 and 40 are in use). A left press on it stops
// there: the window it sits in never sees it as a press on its own background.
[[nodiscard]] kit::Element round_icon_button(kit::ElementId id, Icon icon, float diameter,
                                             RoundStyle style);

}  // namespace orvix_desktop::ui
