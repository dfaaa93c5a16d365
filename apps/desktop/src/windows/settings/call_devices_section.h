// The devices part of the settings window's Call page (call_devices.h holds its state).
//
//   page.child(devices_section(view, store.call, cx));   // at every render of the Call page
//
// Rendering starts what the part needs: the watch of the device lists once per window, and
// the microphone's meter and the camera's preview while the Call page shows (they stop when
// another page is chosen or the window closes).
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "apps/desktop/src/windows/settings/settings_view.h"
#include "core/store/settings.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::settings {

enum class DeviceKind : std::uint8_t { Microphone, Speaker, Camera };

[[nodiscard]] kit::Element devices_section(Settings& view,
                                           const orvix_core::store::CallSettings& call,
                                           kit::Window& window, kit::Context<Settings>& cx);

// A device pill's click: stores the choice (none: the system default) and hands it to the
// calls; a call's running camera moves to a newly chosen one.
void choose_device(kit::App& app, DeviceKind kind, std::optional<std::string> device);

}  // namespace orvix_desktop::settings
