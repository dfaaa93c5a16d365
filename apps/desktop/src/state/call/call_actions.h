// What the controls of the floating widget, its menu, its cards and the call window do to the
// call, beyond the commands of call_commands.h: the mic control held to talk, the widget's menu
// items, the stop controls of the recording and the transcript, the card's dismiss button and
// the way back to the home window.
//
//   app.update(call, [&](Call& c, kit::Context<Call>& cx) { run_widget_menu_item(c, index, cx); });
//
// Each runs inside one update of the Call on the main thread and changes nothing (and does not
// notify) when its condition does not hold. Work on the Shell or on windows is deferred until
// after the update.
#pragma once

#include <cstddef>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// The widget's mic control held down: opens the microphone while held, unless the call is
// rejoining, the microphone is on, or a hold already has it open.
void hold_mic_control(Call& call, kit::Context<Call>& cx);
// The mic control released after a hold: closes what the hold opened.
void release_mic_control(Call& call, kit::Context<Call>& cx);

// The widget's native menu reports the chosen item's index; its action is the menu's own
// (`widget_menu_action`, platform/linux/window/widget_menu.h): 0 mute or unmute, 1 camera, 2 share
// screen, 4 copy invite link, 5 open call window, 6 open home, 8 leave call; 3 and 7 are
// separators, and any other index does nothing.
void run_widget_menu_item(Call& call, std::size_t index, kit::Context<Call>& cx);

// The record control: starts recording the call here with the recording settings (`screen`:
// the main display with the voices). Nothing while this computer records or a start is
// pending, or outside a connected call.
void start_call_recording(Call& call, bool screen, kit::Context<Call>& cx);
// The stop control of the recording: ends this computer's recording when one runs, or the
// start that is pending.
void stop_call_recording(Call& call, kit::Context<Call>& cx);
// Whether the record control offers to start a recording here.
[[nodiscard]] bool can_start_recording(const Call& call);
// The card's "dismiss": the card (the call's problem line) goes.
void dismiss_call_card(Call& call, kit::Context<Call>& cx);

// "home": after the current update, brings the home window forward (or opens it), or asks for
// a display name first when the account has none. Nothing without a session or a given name.
void open_home_from_call(kit::App& app);

}  // namespace orvix_desktop::call
