// The home window's frame: the side panel beside the page the selection shows, and the
// room-settings dialog over both while it is open (`Home::render`, declared in home.h).
#include <algorithm>

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/png_data_url.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/home/home_side_panel.h"
#include "apps/desktop/src/windows/home/past_call_page.h"
#include "apps/desktop/src/windows/home/room_page.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using orvix_core::store::Store;

// The room settings dialog over the home window.
constexpr float kDialogWidth = 400;
constexpr float kDialogRadius = 20;

// Decoded room pictures follow the saved rooms: an entry goes with its room or its icon text.
void update_icon_cache(Home& home, const Store& store) {
  std::erase_if(home.icon_cache, [&](const auto& entry) {
    return std::ranges::none_of(store.rooms, [&](const auto& room) {
      return room.id == entry.first && room.icon == entry.second.icon;
    });
  });
  for (const auto& room : store.rooms) {
    if (!room.icon || home.icon_cache.contains(room.id)) continue;
    if (auto image = ui::png_data_url(*room.icon)) {
      home.icon_cache.emplace(room.id, RoomPicture{*room.icon, std::move(*image)});
    }
  }
}

kit::Element empty_page() {
  return kit::div()
      .flex_1()
      .min_w(0)
      .h_full()
      .flex()
      .flex_col()
      .child(kit::div().h(sizes::kBarHeight).flex_none())
      .child(ui::empty_state(ui::Icon::Users, "No calls yet",
                             "Start a quick call, or create a public or private room with +."));
}

}  // namespace

kit::Element Home::render(kit::Window& window, kit::Context<Home>& cx) {
  kit::App& app = cx.app();
  const shell::Shell& shell = app.read(shell::global_shell(app));
  update_icon_cache(*this, shell.store);

  kit::Element page = kit::div();
  switch (selection.kind) {
    case PageKind::None:
      page = empty_page();
      break;
    case PageKind::PastCall:
      page = render_past_call_page(*this, shell, selection.room_id, selection.index, cx);
      break;
    case PageKind::Room:
      page = home::render_room_page(*this, shell, selection.room_id, cx);
      break;
  }
  kit::Element root = kit::div();
  root.relative()
      .size_full()
      .flex()
      .flex_row()
      .bg(palette::kPanel)
      .text_color(palette::kText)
      .text_size(sizes::kTextBase)
      .child(render_side_panel(*this, shell, cx))
      .child(std::move(page));
  if (room_settings) {
    // The backdrop covers the window: pointer moves and releases over it keep a drag in the
    // dialog's crop or zoom slider going outside them.
    kit::Element backdrop = kit::div();
    if (room_settings->cover) room_settings->cover(backdrop);
    root.child(std::move(backdrop)
                   .absolute()
                   .inset(0)
                   .bg(palette::kScrim)
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(kit::div()
                              .id("room-settings-scroll")
                              .w(kDialogWidth)
                              .max_h(kit::Length::full())
                              .overflow_y_scroll()
                              .p(sizes::kSpace4xl)
                              .bg(palette::kPanel)
                              .border(sizes::kHairline, palette::kLine)
                              .rounded(kDialogRadius)
                              .child(room_settings->view.render(window, app))));
  }
  return root;
}

}  // namespace orvix_desktop::home
