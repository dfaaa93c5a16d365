// Small builders of the call's panels: a tab of the call window's side panel and a row of the
// widget panel's menu.
//
// Main thread, inside a render. They keep no state; clicks run the handlers given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "apps/desktop/src/ui/icon.h"
#include "platform/kit/app/app.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

using PanelClick = std::function<void(kit::App&)>;

// A side-panel tab, full height; light with a round-ended underline when `index` is `selected`,
// grey otherwise. A click runs `select` with the tab's index.
[[nodiscard]] kit::Element side_panel_tab(std::uint8_t selected, kit::ElementId id,
                                          std::uint8_t index, std::string label,
                                          std::function<void(kit::App&, std::uint8_t)> select);

// A menu row 34 high: the icon, the label taking the rest, then the value text and a chevron
// when given.
[[nodiscard]] kit::Element panel_menu_row(kit::ElementId id, ui::Icon icon, std::string label,
                                          std::optional<std::string> value, bool chevron,
                                          PanelClick on_click);

}  // namespace orvix_desktop::ui
