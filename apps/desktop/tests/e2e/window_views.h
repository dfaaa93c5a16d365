// The view types of the program's windows, as its layout file names them: what a person's
// wait_for, click and wait_until_gone look for.
#pragma once

namespace desktop_test {

inline constexpr const char* kSignIn = "SignInWindow";
inline constexpr const char* kOnboarding = "Onboarding";
inline constexpr const char* kHome = "home::Home";
inline constexpr const char* kRoomAccess = "rooms::RoomAccess";
inline constexpr const char* kCallWindow = "call_window::Regular";
inline constexpr const char* kWidget = "widget::Capsule";
inline constexpr const char* kSettings = "settings::Settings";

}  // namespace desktop_test
