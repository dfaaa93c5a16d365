// Small builders of the call's panels: a tab of the call window's side panel, a row of the
// widget panel's menu, the recording-mode buttons, and the transcript buttons.
//
// Main thread, inside a render. They keep no state; clicks run the handlers given or the Call's
// own commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/ui/icon.h"
#include "platform/kit/app.h"
#include "platform/kit/element.h"

namespace orvix_desktop::call {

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

// A compact secondary button that stops or starts the transcript ("stop-transcript" "Stop",
// "cancel-download" "Cancel"): the Call's transcript toggle.
[[nodiscard]] kit::Element transcript_action_button(const kit::Entity<Call>& call,
                                                    kit::ElementId id, std::string label);

// "transcript-window": "Hide" while the transcript window is shown, else "Transcript"; a click
// flips whether it is shown.
[[nodiscard]] kit::Element transcript_window_button(const kit::Entity<Call>& call, bool shown);

}  // namespace orvix_desktop::call
