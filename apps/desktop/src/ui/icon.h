// The program's line icons: one enumeration member per pictogram, each with one asset path under
// "icons/". The icon builder (buttons.h) draws them tinted in one colour.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvix_desktop::ui {

// A member's value is its index into kIconPaths, so both lists must keep the same order: CircleDot
// is 5, and kIconPaths[5] is "icons/circle-dot.svg". The order is not alphabetical throughout
// (Play comes before Pencil), so put a new member and its path at the same place in both lists and
// don't sort just one.
enum class Icon : std::uint8_t {
  BellRing,
  Captions,
  Check,
  ChevronLeft,
  ChevronRight,
  CircleDot,
  Copy,
  Download,
  Ellipsis,
  House,
  Link,
  LogIn,
  LogOut,
  Mail,
  PanelRight,
  Pause,
  Play,
  Pencil,
  Phone,
  PhoneDown,
  Trash2,
  Upload,
  User,
  Users,
  Maximize2,
  Mic,
  Monitor,
  AppWindow,
  MoveDiagonal2,
  MicOff,
  Minimize2,
  MonitorOff,
  MonitorUp,
  Moon,
  PhoneOff,
  Plus,
  Settings,
  UserPlus,
  Video,
  VideoOff,
  X,
  Zap,
};

// Must equal the number of members. Too many paths for this count fail to compile, but too few do
// not: the array's tail is then filled with empty views.
inline constexpr std::size_t kIconCount = 42;

// Asset paths in member order.
inline constexpr std::array<std::string_view, kIconCount> kIconPaths = {
    "icons/bell-ring.svg",
    "icons/captions.svg",
    "icons/check.svg",
    "icons/chevron-left.svg",
    "icons/chevron-right.svg",
    "icons/circle-dot.svg",
    "icons/copy.svg",
    "icons/download.svg",
    "icons/ellipsis.svg",
    "icons/house.svg",
    "icons/link.svg",
    "icons/log-in.svg",
    "icons/log-out.svg",
    "icons/mail.svg",
    "icons/panel-right.svg",
    "icons/pause.svg",
    "icons/play.svg",
    "icons/pencil.svg",
    "icons/phone.svg",
    "icons/phone-down.svg",
    "icons/trash-2.svg",
    "icons/upload.svg",
    "icons/user.svg",
    "icons/users.svg",
    "icons/maximize-2.svg",
    "icons/mic.svg",
    "icons/monitor.svg",
    "icons/app-window.svg",
    "icons/move-diagonal-2.svg",
    "icons/mic-off.svg",
    "icons/minimize-2.svg",
    "icons/monitor-off.svg",
    "icons/monitor-up.svg",
    "icons/moon.svg",
    "icons/phone-off.svg",
    "icons/plus.svg",
    "icons/settings.svg",
    "icons/user-plus.svg",
    "icons/video.svg",
    "icons/video-off.svg",
    "icons/x.svg",
    "icons/zap.svg",
};

// Does no range check, so `icon` must be a declared member; Zap, 41, is the last index. The view
// points at a string literal and never dangles.
[[nodiscard]] constexpr std::string_view icon_path(Icon icon) {
  return kIconPaths[static_cast<std::size_t>(icon)];
}

}  // namespace orvix_desktop::ui
