/*
 * Builds the widget's menu rows and maps a picked index back to its action. The two lists are tied
 * by position alone, so a row added, removed or moved in one needs the same change in the other.
 */
#include "platform/linux/window/widget_menu.h"

#include <array>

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
  // What each row of widget_menu_entries asks for, in its order; none for a separator.
  using enum WidgetMenuAction;
  // Separators hold a slot as nullopt to keep later rows aligned: index 4, after the first
  // separator, is CopyInviteLink.
  static constexpr std::array<std::optional<WidgetMenuAction>, 9> kActions = {
      ToggleMute,     ToggleCamera, ToggleScreenShare, std::nullopt, CopyInviteLink,
      OpenCallWindow, OpenHome,     std::nullopt,      LeaveCall};
  return index < kActions.size() ? kActions[index] : std::nullopt;
}

}  // namespace orvix_linux::window
