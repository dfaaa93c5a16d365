// The home window: the side panel on the left (home_side_panel.h) and one page on the right (a
// room, a past call, or the empty state). Its root view `Home` holds only view state: the page
// chosen, the tabs, the summary of the current call, decoded room pictures, and the tasks and
// observations that keep them fresh. Everything it shows is read from the Shell at each render.
//
// Main thread. The Home lives as long as its window; its tasks and observations end with it.
// A press holds only a weak handle of the Home and does nothing once it has gone.
#pragma once

#include <QImage>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/home/home_call_state.h"
#include "apps/desktop/src/windows/home/home_selection.h"
#include "apps/desktop/src/windows/home/recording_playback.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/view.h"
#include "platform/kit/app/window_handle.h"

namespace kit {
class Window;
}

namespace orvix_desktop::call {
struct Call;
}

namespace orvix_desktop::home {

// The current call as the side panel follows it.
struct HomeCallWatch {
  HomeCallState state;
  kit::Entity<call::Call> call;
  kit::TaskHandle<void> tick;  // tick_home_call_state
  kit::Subscription observer;
};

// The room-settings panel shown over the page of its room: the panel's view, the Home's
// subscriptions to it (its close request among them), and what the backdrop that covers the
// window needs from the dialog (pointer moves and releases over it keep a drag in the dialog
// going outside it); none: a plain backdrop.
struct RoomSettingsPanel {
  std::string room_id;
  kit::AnyView view;
  std::vector<kit::Subscription> subscriptions;
  std::function<void(kit::Element& backdrop)> cover;
};

// A decoded room picture and the icon text it came from.
struct RoomPicture {
  std::string icon;
  QImage image;
};

struct Home {
  HomeSelection selection;
  std::optional<HomeCallWatch> call_watch;
  std::optional<RoomSettingsPanel> room_settings;  // belongs to the selected room
  SeenAccount seen;
  std::optional<std::string> remove_armed;         // the room page's armed removal
  std::optional<kit::TaskHandle<void>> page_task;  // the room page's pending load
  std::optional<kit::TaskHandle<void>> rooms_tick;
  std::map<std::string, RoomPicture> icon_cache;  // by room id
  std::vector<kit::Subscription> subscriptions;   // Shell, activation, release
  SideTab side_tab = SideTab::Rooms;
  std::uint8_t room_tab = 0;
  bool account_open = false;
  bool window_active = true;
  PastCallTab past_call_tab = PastCallTab::Transcript;
  // The past-call page's recording being played, the reason it could not be, and the task that
  // follows it while it plays (past_call_playback.h).
  std::unique_ptr<RecordingPlayback> playback;
  std::optional<PlaybackLook> playback_problem;
  std::optional<kit::TaskHandle<void>> playback_tick;

  kit::Element render(kit::Window& window, kit::Context<Home>& cx);
};

// How often the home window looks at the current call and at the rooms.
inline constexpr auto kCallStateTick = std::chrono::seconds(10);
inline constexpr auto kRoomsTick = std::chrono::seconds(20);

// Opens the home window (960 x 640, at least 720 x 460, "Orvix") on its first page. The Shell
// keeps the handle it gives (its home-window builder).
[[nodiscard]] std::expected<kit::AnyWindowHandle, kit::Error> open_home_window(kit::App& app);

// Selects a room page, or a past call of the room (its newest without `index`). A change of
// page forgets the armed removal, the page's load and goes back to the Transcript tab; a change
// of room also resets the room tab.
void select_home_page(Home& home, std::string_view room_id, PageKind kind,
                      std::optional<std::size_t> index, kit::Context<Home>& cx);

// Shows the newest call of the history; nothing with an empty history.
void show_newest_call(Home& home, kit::Context<Home>& cx);

// Shows `panel` over the page, replacing an open one. Renders.
void show_room_settings(Home& home, RoomSettingsPanel panel, kit::Context<Home>& cx);
// Closes the room-settings panel, when one is open. Renders.
void close_room_settings(Home& home, kit::Context<Home>& cx);

// Drops every piece of state that names the room (it was closed).
void forget_room_in_home(Home& home, std::string_view room_id, kit::Context<Home>& cx);

// Follows `call` (none: stops following). Does not render; its callers do.
void watch_home_call(Home& home, std::optional<kit::Entity<call::Call>> call,
                     kit::Context<Home>& cx);

// Builds the call's summary again and renders when it differs from the last.
void refresh_home_call_state(Home& home, kit::Context<Home>& cx);

// Runs on every change of the Shell: the account check, the past call kept on its call, the
// first saved room when nothing is selected, the call watch; then renders.
void on_shell_changed(Home& home, kit::Context<Home>& cx);

}  // namespace orvix_desktop::home
