/*
 * Draws the stage for the mode the caller has already chosen; `render_stage` sends each mode to
 * its own builder. Waiting shows the user's face and the room link, and Grid divides the area
 * evenly. Featured and Screen both use `main_beside_side` to set one large piece against a strip
 * or a column. Sizes and counts come from the stage layout functions, and nothing is kept between
 * renders. Double clicks on remote screens go back to the Call through a weak handle.
 */
#include "apps/desktop/src/windows/call_window/stage.h"

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_texts.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/stage_tile.h"
#include "apps/desktop/src/windows/call_window/member_tile.h"
#include "apps/desktop/src/windows/call_window/room_link_box.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::call_window {
namespace {

using call_window::StageMode;
using video::ImageFit;
namespace palette = ui::palette;
namespace sizes = ui::sizes;

constexpr float kWaitingRingWidth = 3;
constexpr float kGridFace = 72;
constexpr float kFeaturedFace = 96;
constexpr float kMoreText = 18;
constexpr float kScreenColumnWidth = 168;

// A double click made with the mouse (a keyboard activation never opens a screen window).
bool is_double_click(const kit::ClickEvent& event) {
  // The test is for two or more, so an event with a click count of 3 passes as well.
  return !event.is_keyboard() && event.click_count() >= 2;
}

// Makes the click handler of a remote screen. It owns a copy of the key and a weak handle to the
// Call, so it can outlive the render and does nothing to a Call that is gone. The source window is
// taken from the click itself, not from the time of drawing.
std::function<void(const kit::ClickEvent&, kit::Window&, kit::App&)> open_screen_on_double_click(
    kit::WeakEntity<call::Call> call, call::ScreenKey key) {
  return [call, key](const kit::ClickEvent& event, kit::Window& window, kit::App& app) {
    if (!is_double_click(event)) return;
    const kit::AnyWindowHandle source(window.id(), window.root_type());
    app.update_weak(call, [&](call::Call& c, kit::Context<call::Call>& cx) {
      call::open_screen_window(c, key, source, cx);
    });
  };
}

// A stage of one large piece taking the room that `side` leaves: over it (`over`), or beside
// it on the left.
kit::Element main_beside_side(bool over, kit::Element main, kit::Element side) {
  auto stage = kit::div().w_full().h_full().gap(sizes::kSpaceSm).p(sizes::kSpace2xs);
  auto room = kit::div().flex_1();
  if (over) {
    stage.flex_col();
    room.min_h(0);
  } else {
    stage.flex();
    room.min_w(0);
  }
  return std::move(stage).child(std::move(room).child(std::move(main))).child(std::move(side));
}

kit::Element waiting_stage(Regular& view, const StageInput& input, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const call::Member& me = app.read(input.call.me);
  kit::Element face = kit::div();
  // With a camera frame to show, the face is that frame cropped to a circle: the corner radius is
  // half the side, 66 for the 132 avatar. The gradient lies behind it and the ring is added last,
  // over the picture. Without a frame the plain avatar of the same size stands in.
  if (auto frame = call::shown_frame(me.camera)) {
    face = kit::div()
               .size(call_window::kWaitingAvatar)
               .relative()
               .rounded_full()
               .bg_gradient(ui::avatar_gradient(me.name))
               .child(ui::build_tile_canvas(std::move(*frame), call_window::kWaitingAvatar / 2,
                                            ImageFit::Cover))
               .child(ui::ring_overlay(call_window::kWaitingAvatar / 2, kWaitingRingWidth,
                                       palette::kStageRing));
  } else {
    face = ui::avatar(me.name, call_window::kWaitingAvatar);
  }
  return kit::div()
      .w_full()
      .h_full()
      .flex_col()
      .items_center()
      .justify_center()
      .gap(sizes::kSpaceXs)
      .child(kit::div().mb(sizes::kSpaceXl).child(std::move(face)))
      .child(kit::div().text_size(sizes::kTextXl).font_weight(600).child("Waiting for others"))
      .child(kit::div()
                 .text_color(palette::kTextMuted)
                 .child("Use Invite to share access. Private rooms require an invitation."))
      .child(room_link_box(view, input.call, LinkBoxSize::Stage).mt(sizes::kSpaceLg));
}

// Each cell takes an equal share of the stage in percent. Two people give two columns and one row,
// so 50% by 100%; three give two by two, so 50% by 50% with the last place empty. The shape never
// has zero columns or rows for one or more people, so the divisions hold.
kit::Element grid_stage(const StageInput& input, kit::App& app) {
  const auto shape = call_window::grid_shape(input.shown.size());
  auto grid = kit::div().w_full().h_full().flex().flex_wrap();
  for (const auto& member : input.shown) {
    grid.child(kit::div()
                   .w(kit::percent(100.f / static_cast<float>(shape.columns)))
                   .h(kit::percent(100.f / static_cast<float>(shape.rows)))
                   .p(sizes::kSpace2xs)
                   .child(call_window::member_tile(member, kGridFace, app)));
  }
  return grid;
}

// The closing tile of the strip. It is as wide as a member's cell, because the strip's plan counts
// it as one of the cells that fit.
kit::Element more_tile(std::size_t more) {
  return kit::div()
      .w(call_window::kStripCellWidth)
      .h_full()
      .flex_none()
      .relative()
      .rounded(ui::kTileRadius)
      .bg(palette::kSurface)
      .child(ui::ring_overlay(ui::kTileRadius, call_window::kTileRingWidth, palette::kStageRing))
      .child(kit::div()
                 .w_full()
                 .h_full()
                 .flex()
                 .items_center()
                 .justify_center()
                 .text_size(kMoreText)
                 .font_weight(600)
                 .text_color(palette::kTextMuted)
                 .child(kit::text(fmt::format("+{}", more))));
}

// Needs `input.featured` to hold a valid index into `call.members`; it is used without a check.
// The featured member is then left out of the strip by entity id, so nobody is drawn twice, while
// the user stays in it as part of `shown`.
kit::Element featured_stage(const Regular& view, const StageInput& input, kit::App& app) {
  const kit::Entity<call::Member>& featured = input.call.members[*input.featured];
  std::vector<kit::Entity<call::Member>> others;
  for (const auto& member : input.shown) {
    if (member.id() != featured.id()) others.push_back(member);
  }
  // An open side panel takes width from the strip. At 1000 wide, 4 cells fit with the panel closed
  // and 3 with it open. Six people in `shown`, one of them featured, leave 5 others: with 4 cells
  // that is 3 tiles and a "+2".
  const std::size_t capacity =
      call_window::strip_capacity(input.viewport.width, view.panel_tab != PanelTab::Closed);
  const auto plan = call_window::strip_plan(others.size(), capacity);
  auto strip = kit::div()
                   .h(call_window::kStripHeight)
                   .flex_none()
                   .flex()
                   .justify_center()
                   .gap(call_window::kStripGap)
                   .overflow_hidden();
  // The tiles are read through a span into `others`, so that vector must stay alive and unchanged
  // until the loop ends. `plan.shown` is never more than its size.
  call_window::MemberTiles tiles{std::span(others).first(plan.shown), 0, &app};
  while (auto cell = call_window::next_member_tile(tiles)) strip.child(std::move(*cell));
  if (plan.more > 0) strip.child(more_tile(plan.more));
  return main_beside_side(true, call_window::member_tile(featured, kFeaturedFace, app),
                          std::move(strip));
}

kit::Element extra_screen_cell(const call::Screen& screen, kit::WeakEntity<call::Call> call) {
  auto box = kit::div().w_full().h_full().relative().rounded(ui::kTileRadius).bg(palette::kBlack);
  if (auto frame = call::shown_frame(screen.view)) {
    box.child(ui::build_tile_canvas(std::move(*frame), ui::kTileRadius, ImageFit::Contain));
  }
  box.child(ui::ring_overlay(ui::kTileRadius, call_window::kTileRingWidth, palette::kStageRing))
      .child(ui::build_member_badge(call::screen_label(screen.name), false));
  // The id is made from both the sharer's identity and the track, so two screens of one person get
  // different input to the hash. It doesn't depend on the position in the list, so a cell keeps
  // its id when an earlier screen goes away.
  return kit::div()
      .id(kit::ElementId("screen-cell",
                         std::hash<std::string>{}(screen.identity + "/" + screen.track)))
      .h(call_window::kSideScreenHeight)
      .flex_none()
      .child(std::move(box))
      .on_click(open_screen_on_double_click(call, {screen.identity, screen.track}));
}

// The first remote screen is the large one. The user's own share takes that place only when there
// is no remote screen, and it gets no click handler, so a double click there opens nothing.
kit::Element screen_stage(const StageInput& input, kit::Context<Regular>& cx,
                          kit::WeakEntity<call::Call> call_handle) {
  kit::App& app = cx.app();
  const call::Call& call = input.call;
  kit::Element main = kit::div();
  if (!call.screens.empty()) {
    const call::Screen& screen = app.read(call.screens.front());
    main = ui::ringed_label(
        "main-share", call::shown_frame(screen.view), call::screen_label(screen.name),
        open_screen_on_double_click(call_handle, {screen.identity, screen.track}));
  } else {
    const call::Member& me = app.read(call.me);
    // Stays empty when the Call has no `my_share`, and the label is then made without a frame rate
    // and kind.
    std::optional<std::pair<std::uint32_t, std::uint8_t>> share;
    if (call.my_share) share = std::pair{call.my_share->fps, call.my_share->kind};
    main = ui::ringed_label("my-share", call::shown_frame(me.screen), call::own_share_label(share),
                            nullptr);
  }
  auto column = kit::div()
                    .w(kScreenColumnWidth)
                    .flex_none()
                    .flex_col()
                    .gap(sizes::kSpaceSm)
                    .children(call_window::render_member_tile_rows(input.shown, app));
  // Starts at 1 because the front screen is already the large piece. With no remote screens the
  // loop doesn't run.
  for (std::size_t i = 1; i < call.screens.size(); ++i) {
    column.child(extra_screen_cell(app.read(call.screens[i]), call_handle));
  }
  return main_beside_side(false, std::move(main), std::move(column));
}

}  // namespace

kit::Element render_stage(Regular& view, const StageInput& input, kit::Context<Regular>& cx) {
  switch (input.mode) {
    case StageMode::Waiting:
      return waiting_stage(view, input, cx);
    case StageMode::Grid:
      return grid_stage(input, cx.app());
    case StageMode::Featured:
      return featured_stage(view, input, cx.app());
    case StageMode::Screen:
      return screen_stage(input, cx, view.call.downgrade());
  }
  // Reached only by a value that is none of the four modes; it draws an empty stage.
  return kit::div();
}

}  // namespace orvix_desktop::call_window
