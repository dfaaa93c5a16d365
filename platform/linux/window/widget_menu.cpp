#include "platform/linux/window/widget_menu.h"

namespace orvix_linux::window {

std::vector<NativeMenuEntry> widget_menu_entries(const WidgetMenuState& state) {
  return {
      NativeMenuItem{state.mic_muted ? "Unmute" : "Mute", false},
      NativeMenuItem{"Camera", state.camera_on_or_starting},
      NativeMenuItem{"Share Screen", state.sharing_or_starting},
      MenuSeparator{},
      NativeMenuItem{"Copy Invite Link", false},
      NativeMenuItem{"Open Call Window", false},
      NativeMenuItem{"Open Home", false},
      MenuSeparator{},
      NativeMenuItem{"Leave Call", false},
  };
}

std::optional<WidgetMenuAction> widget_menu_action(std::size_t index) {
  switch (index) {
    case 0:
      return WidgetMenuAction::ToggleMute;
    case 1:
      return WidgetMenuAction::ToggleCamera;
    case 2:
      return WidgetMenuAction::ToggleScreenShare;
    case 4:
      return WidgetMenuAction::CopyInviteLink;
    case 5:
      return WidgetMenuAction::OpenCallWindow;
    case 6:
      return WidgetMenuAction::OpenHome;
    case 8:
      return WidgetMenuAction::LeaveCall;
    default:
      return std::nullopt;
  }
}

}  // namespace orvix_linux::window
