// The small controls the settings pages are built from: tab buttons, switch rows, the pills of a
// two-way choice, the on/off switch, the frame of a text field and the chips that connect a
// language-model provider. Each builder returns one element; the clickable ones carry their
// click handler, which changes the view's page or the store (through the Shell, saved at once).
// The elements keep no state. Main thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "apps/desktop/src/ui/text_input/text_input.h"
#include "apps/desktop/src/windows/settings/settings_edits.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "core/store/settings.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/app/entity.h"

namespace orvix_desktop::settings {

// One tab of the tab bar; its click turns the window to `value`.
[[nodiscard]] kit::Element tab_button(shell::SettingsTab shown, kit::ElementId id,
                                      shell::SettingsTab value, std::string label,
                                      kit::WeakEntity<Settings> view);

// A yes/no setting of the call with its label and description, drawn at `current`; a click flips
// the stored value.
[[nodiscard]] kit::Element switch_row(kit::ElementId id, bool current, std::string label,
                                      std::string description, CallFlag flag);

// One option of a two-way choice, light while `current` equals `value`; no click handler.
[[nodiscard]] kit::Element choice_pill(bool current, kit::ElementId id, std::string label,
                                       bool value);
// The pills of "Record offers first" and of others' video: a click stores the pill's value,
// also when it is already the stored one.
[[nodiscard]] kit::Element screen_first_pill(bool current, kit::ElementId id, std::string label,
                                             bool value);
[[nodiscard]] kit::Element bubble_each_pill(bool current, kit::ElementId id, std::string label,
                                            bool value);

// A round-ended chip of the chip height, `padding` wide at each side, its content in a row: a
// pointer, and a little see-through while hovered. The caller adds the colours, the content and
// the click handler.
[[nodiscard]] kit::Element chip(kit::ElementId id, float padding);

// A clickable line of a control graphic (the switch, a choice's mark) and its label after it.
[[nodiscard]] kit::Element control_and_label(kit::ElementId id, kit::Element control,
                                             kit::Element label);

// The round mark of a one-of-several choice: a ring, blue with a dot inside while `chosen`.
[[nodiscard]] kit::Element choice_mark(bool chosen);

// The switch graphic alone (not clickable): the knob at the right and blue when on.
[[nodiscard]] kit::Element toggle_switch(bool on);

// The framed text field, taking the free width.
[[nodiscard]] kit::Element text_field_frame(const kit::Entity<text_input::TextInput>& field,
                                            kit::Window& window, kit::App& app);

// A "connect-{id}" chip for each provider of the catalogue not yet connected (exact ids), in
// catalogue order; a click connects it and opens its add-model form.
[[nodiscard]] std::vector<kit::Element> connect_chips(
    std::span<const orvix_core::store::ConnectedProvider> connected,
    kit::WeakEntity<Settings> view);

}  // namespace orvix_desktop::settings
