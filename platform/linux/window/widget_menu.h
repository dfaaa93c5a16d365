// The floating widget's right-click menu: its nine entries, built from the call's state at the
// moment of the click, and the action behind each index.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/linux/window/native_menu.h"

namespace orvix_linux::window {

enum class WidgetMenuAction {
  ToggleMute,
  ToggleCamera,
  ToggleScreenShare,
  CopyInviteLink,
  OpenCallWindow,
  OpenHome,
  LeaveCall,
};

struct WidgetMenuState {
  bool mic_muted = false;
  bool camera_on_or_starting = false;
  bool sharing_or_starting = false;
};

[[nodiscard]] std::vector<NativeMenuEntry> widget_menu_entries(const WidgetMenuState& state);

// The action of a picked index; none for separators and indexes outside the menu.
[[nodiscard]] std::optional<WidgetMenuAction> widget_menu_action(std::size_t index);

}  // namespace orvix_linux::window
