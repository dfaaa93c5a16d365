// What the settings window's controls change in the store: the call switches, the two-way
// choices, and which providers can still be connected. Each edit is one update of the Shell
// that writes "local.json" at once and notifies the Shell's observers (the window draws again).
// Main thread.
#pragma once

#include <span>
#include <vector>

#include "core/store/settings.h"
#include "core/summarize/catalogue.h"

namespace kit {
class App;
}

namespace orvix_desktop::settings {

// The yes/no settings of the call that a switch row flips.
enum class CallFlag { HoldToTalk, MutedBeep, CaptionLine };

[[nodiscard]] bool& call_flag(orvix_core::store::CallSettings& call, CallFlag flag);

// A switch row's click: the flag becomes the opposite of its stored value (read at the click,
// so two clicks before the next drawing both flip it).
void flip_call_flag(kit::App& app, CallFlag flag);
// A pill's click: sets the field to the pill's value, also when it has it already.
void choose_screen_first(kit::App& app, bool screen_first);
void choose_bubble_each(kit::App& app, bool bubble_each);

// The catalogue rows that no connected provider has taken (exact ids), in catalogue order.
[[nodiscard]] std::vector<const orvix_core::summarize::LlmProvider*> unconnected_providers(
    std::span<const orvix_core::store::ConnectedProvider> connected);

}  // namespace orvix_desktop::settings
