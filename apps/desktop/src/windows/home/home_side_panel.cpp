/*
 * Draws the side column of the home window from the Home and the Shell, both read as const, so
 * state changes only in click handlers. Handlers that touch the Home's own state go through a weak
 * handle to it, and those that need the rest of the program go through home_actions. Whether
 * home.call_watch is set steers several parts at once: the header shows the call pill or the
 * quick-call button, signing out is possible or dimmed, and room rows offer a join button or not.
 */
#include "apps/desktop/src/windows/home/home_side_panel.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/rows.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/windows/home/page_blocks.h"
#include "apps/desktop/src/windows/home/side_panel_rows.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using orvix_core::store::SavedRoom;
using orvix_core::store::Store;

constexpr float kPanelWidth = 280;
// The pill of the call the user is in, at the top of the rooms column.
constexpr float kCallPillHeight = 28;
// An upper limit, not a fixed width: a short room name gives a narrower pill, and a long one is
// truncated so that the time beside it stays whole.
constexpr float kCallPillWidth = 184;
constexpr float kCallPillGap = 7;
constexpr float kSideTabHeight = 24;
constexpr float kRoomFace = 36;     // a room's picture or face in the column
constexpr float kAccountFace = 26;  // the user's own face at the bottom

// One faint line in place of rows, used while the store loads and when a list is empty.
kit::Element list_hint(const char* text) {
  return kit::div()
      .pt(sizes::kSpaceMd)
      .pr(sizes::kSpaceSm)
      .pb(sizes::kSpaceMd)
      .pl(sizes::kSpaceSm)
      .text_size(sizes::kTextXs)
      .text_color(palette::kTextFaint)
      .child(kit::text(text));
}

kit::Element call_pill(const HomeCallWatch& watch) {
  const HomeCallState& state = watch.state;
  const std::span<const std::string> people(state.people);
  kit::Element pill = kit::div();
  pill.id("in-call")
      .h(kCallPillHeight)
      .max_w(kCallPillWidth)
      .min_w(0)
      .px(sizes::kSpaceMd)
      .flex()
      .flex_row()
      .items_center()
      .gap(kCallPillGap)
      .rounded(sizes::kRadiusMd)
      .bg(palette::kSurface)
      .text_size(sizes::kTextXs)
      .child(live_dot())
      .child(kit::div().font_weight(600).min_w(0).truncate().child(kit::text(state.room_name)))
      .child(kit::div()
                 .flex_none()
                 .text_color(palette::kTextMuted)
                 .child(kit::text(call_pill_time(state))));
  // The first entry of people is the user, so the tooltip starts from the second: with Ann, Bo and
  // Cy it describes Bo and Cy. The empty case is passed as it is, because subspan(1) is not
  // allowed on an empty span.
  ui::with_tooltip(
      std::move(pill),
      fmt::format("In this call: {}",
                  call::describe_call_people(people.empty() ? people : people.subspan(1))));
  // Without an open call window the pill is only a display, with no pointer cursor, hover colour
  // or click.
  if (state.call_window_open) {
    pill.cursor_pointer()
        .hover(kit::StyleRefinement{}.bg(palette::kRaised))
        .on_click(
            [call = watch.call.downgrade()](const kit::ClickEvent&, kit::Window&, kit::App& app) {
              // The handler holds the call weakly, so a drawn pill does not keep an ended call
              // alive. A click after the call is gone does nothing.
              if (auto strong = call.upgrade()) home_actions(app).show_call_window(app, *strong);
            });
  }
  return pill;
}

kit::Element header(const Home& home) {
  kit::Element bar = kit::div();
  bar.h(sizes::kBarHeight)
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .justify_end()
      .pl(sizes::kSpaceLg)
      .pr(sizes::kSpaceLg);
  // The pill takes the place of the button, so the header offers no second call while one is being
  // watched.
  if (home.call_watch) return std::move(bar).child(call_pill(*home.call_watch));
  kit::Element quick =
      ui::button("quick", "Quick call", ui::Icon::Zap, ui::ButtonStyle::Primary, true);
  // The actions are looked up at the click and not while drawing, so the handler uses whichever
  // set is installed at that moment. The other handlers here do the same.
  quick.on_click(ui::app_on_click([](kit::App& app) { home_actions(app).start_quick_call(app); }));
  ui::with_tooltip(std::move(quick), "Start a 1-to-1 call; unused links expire after 24 hours");
  return std::move(bar).child(std::move(quick));
}

// Pressing a tab changes only which list is shown. home.selection stays as it was, so the page
// beside the panel does not move, and the new list may have no highlighted row.
kit::Element side_tab_button(SideTab current, kit::WeakEntity<Home> weak, const char* id,
                             SideTab tab, const char* label) {
  const bool selected = current == tab;
  kit::Element button = kit::div();
  button.id(id)
      .flex_1()
      .h(kSideTabHeight)
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .rounded(sizes::kRadiusXs)
      .text_size(sizes::kTextXs)
      .font_weight(500)
      .child(kit::text(label))
      .on_click(ui::update_on_click(weak, [tab](Home& home, kit::Context<Home>& cx) {
        home.side_tab = tab;
        cx.notify();
      }));
  if (selected) {
    button.bg(palette::kRaised).text_color(palette::kText);
  } else {
    // Only the tab that is not selected reacts to hover, by taking the text colour of the selected
    // one.
    button.text_color(palette::kTextMuted).hover(kit::StyleRefinement{}.text(palette::kText));
  }
  return button;
}

kit::Element tabs_row(const Home& home, kit::WeakEntity<Home> weak) {
  kit::Element plus = ui::icon_button("new-room", ui::Icon::Plus, sizes::kIconButton);
  plus.on_click(ui::app_on_click(
      [](kit::App& app) { home_actions(app).open_room_access(app, std::nullopt); }));
  ui::with_tooltip(std::move(plus), "New room");
  return kit::div()
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceXs)
      .pl(sizes::kSpaceLg)
      .pr(sizes::kSpaceMd)
      .pb(sizes::kSpaceXs)
      .child(kit::div()
                 .flex_1()
                 .flex()
                 .flex_row()
                 .p(sizes::kSpace3xs)
                 .rounded(sizes::kRadiusMd)
                 .bg(palette::kField)
                 .border(sizes::kHairline, palette::kFieldEdge)
                 .child(side_tab_button(home.side_tab, weak, "side-rooms", SideTab::Rooms, "Rooms"))
                 .child(side_tab_button(home.side_tab, weak, "side-history", SideTab::History,
                                        "History")))
      .child(std::move(plus));
}

// The buttons depend on the session token alone: without one there is just the sign-in button,
// with one there are the name and sign-out buttons. Notices follow below in both cases.
kit::Element account_area(const Home& home, const shell::Shell& shell) {
  kit::Element area = kit::div();
  area.flex()
      .flex_col()
      .pt(sizes::kSpaceXs)
      .pr(sizes::kSpaceLg)
      .pb(sizes::kSpaceXs)
      .pl(sizes::kSpaceLg)
      .gap(sizes::kSpaceXs);
  if (!shell.session.token) {
    kit::Element sign_in =
        ui::button("sign-in", "Sign in", std::nullopt, ui::ButtonStyle::Secondary, true);
    sign_in.on_click(ui::app_on_click([](kit::App& app) { home_actions(app).sign_in(app); }));
    if (shell.creating_room) sign_in.opacity(0.45f);
    area.child(std::move(sign_in));
  } else {
    area.child(
        ui::button("edit-name", "Change your name", std::nullopt, ui::ButtonStyle::Secondary, true)
            .on_click(ui::app_on_click([](kit::App& app) { home_actions(app).edit_name(app); })));
    if (!home.call_watch) {
      area.child(
          ui::button("sign-out", "Sign out", std::nullopt, ui::ButtonStyle::Secondary, true)
              .on_click(ui::app_on_click([](kit::App& app) { home_actions(app).sign_out(app); })));
    } else {
      // Built with button_element and given no click handler, so during a call it shows where
      // signing out is and the tooltip says why it is not available.
      kit::Element dimmed = ui::button_element("sign-out", "Sign out", std::nullopt,
                                               ui::ButtonStyle::Secondary, true);
      dimmed.opacity(0.4f);
      ui::with_tooltip(std::move(dimmed), "Leave the call to sign out");
      area.child(std::move(dimmed));
    }
  }
  // The store's notice comes before the general one. Either may be empty and is then skipped, so
  // the area can show none, one or both.
  for (const std::string* notice : {&shell.store_notice, &shell.notice_text}) {
    if (notice->empty()) continue;
    area.child(kit::div()
                   .text_size(sizes::kText3xs)
                   .text_color(palette::kTextMuted)
                   .child(kit::text(*notice)));
  }
  return area;
}

// Uses the decoded picture from home.icon_cache when there is one and the face made from the title
// otherwise. Home::render brings that cache in line with the saved rooms before it draws the
// panel, so a history row whose room is no longer saved falls back to the face.
kit::Element avatar_of(const Home& home, const std::string& room_id, const std::string& title) {
  const auto cached = home.icon_cache.find(room_id);
  return with_room_icon(cached == home.icon_cache.end() ? nullptr : &cached->second.image,
                        ui::avatar(title, kRoomFace), kRoomFace);
}

void history_list(kit::Element& list, const Home& home, const Store& store,
                  kit::WeakEntity<Home> weak) {
  const auto rows = history_rows(store, local_time::unix_now());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const HistoryRow& row = rows[n];
    if (row.day_heading) list.child(section_label(*row.day_heading));
    // The match is on the room and the position within that room's calls, not on the row number n.
    // With rows from rooms A, B and A, the third row has n 2 but position 1, and it is position
    // that the selection stores.
    const bool selected = home.selection.kind == PageKind::PastCall &&
                          home.selection.room_id == row.call->room_id &&
                          home.selection.index == row.position;
    kit::Element item = ui::side_room_row({"call", n}, selected);
    item.child(avatar_of(home, row.call->room_id, row.title))
        .child(ui::side_room_label(row.title, row.second_line));
    if (!row.call->transcript.empty()) {
      item.child(ui::icon(ui::Icon::Captions, sizes::kIconXs, palette::kSavedMark));
    }
    if (!row.call->recordings.empty()) {
      item.child(ui::icon(ui::Icon::CircleDot, sizes::kIconXs, palette::kSavedMark));
    }
    // Room id and position are copied into the handler because row belongs to the local rows
    // vector, which is gone by the time of a click.
    item.on_click(ui::update_on_click(weak, [room = row.call->room_id, position = row.position](
                                                Home& home, kit::Context<Home>& cx) {
      select_home_page(home, room, PageKind::PastCall, position, cx);
    }));
    list.child(std::move(item));
  }
  if (rows.empty()) list.child(list_hint("No calls yet."));
}

void rooms_list(kit::Element& list, const Home& home, const Store& store,
                kit::WeakEntity<Home> weak) {
  const std::int64_t now = local_time::unix_now();
  // Points into home.call_watch and is null when no call is watched. It is used only while the
  // rows are being built and is not captured by a handler.
  const HomeCallState* watched = home.call_watch ? &home.call_watch->state : nullptr;
  for (std::size_t i = 0; i < store.rooms.size(); ++i) {
    const SavedRoom& room = store.rooms[i];
    const RoomRow data = room_row(store, room, watched, now);
    // The kind is not compared with Room, so a room's row is also highlighted while one of its
    // past calls is the page shown.
    const bool selected =
        home.selection.kind != PageKind::None && home.selection.room_id == room.id;

    kit::Element badges = kit::div();
    badges.flex().flex_row().items_center().gap(sizes::kSpace2xs);
    // The people badge appears whenever there is a value for it, while the live badge needs a
    // count above 0.
    if (data.people) {
      kit::Element people =
          ui::count_badge({"room-people", i}, ui::Icon::Users, *data.people, false);
      ui::with_tooltip(std::move(people), data.people_tooltip);
      badges.child(std::move(people));
    }
    if (data.live > 0) {
      kit::Element live = ui::count_badge({"room-live", i}, ui::Icon::Phone, data.live, true);
      ui::with_tooltip(std::move(live), data.live_tooltip);
      badges.child(std::move(live));
    }

    kit::Element item = ui::side_room_row({"room", i}, selected);
    item.child(avatar_of(home, room.id, room.name))
        .child(ui::side_room_label(room.name, data.second_line));
    if (!home.call_watch) {
      // Badges and join button share one corner of the row and swap by opacity: at rest the badges
      // show, and hovering anywhere on the row hides them and shows the button. As only the
      // opacity changes, the row's layout does not shift.
      badges.group_hover(ui::kRowGroup, kit::StyleRefinement{.opacity = 0.f});
      kit::Element join = ui::icon_button({"call-room", i}, ui::Icon::Phone, sizes::kIconButton);
      join.absolute().top(0).right(0).opacity(0).group_hover(ui::kRowGroup,
                                                             kit::StyleRefinement{.opacity = 1.f});
      join.on_click(
          [room_id = room.id](const kit::ClickEvent&, kit::Window& window, kit::App& app) {
            // The button lies inside the row, which has its own click handler. Without this the
            // same click would join the call and also select the room's page.
            window.stop_propagation();
            home_actions(app).join_saved_room(app, room_id);
          });
      ui::with_tooltip(std::move(join), data.join_tooltip);
      // The box is relative so that the absolutely placed button is positioned against it and not
      // the whole row. The minimum size keeps room for the button when the row has no badges.
      item.child(kit::div()
                     .relative()
                     .flex_none()
                     .min_w(sizes::kIconButton)
                     .min_h(sizes::kIconButton)
                     .flex()
                     .flex_row()
                     .items_center()
                     .justify_end()
                     .child(std::move(badges))
                     .child(std::move(join)));
    } else {
      // During a call there is no join button, so the badges go straight into the row and stay
      // visible on hover.
      item.child(std::move(badges));
    }
    item.on_click(
        ui::update_on_click(weak, [room_id = room.id](Home& home, kit::Context<Home>& cx) {
          select_home_page(home, room_id, PageKind::Room, std::nullopt, cx);
        }));
    list.child(std::move(item));
  }
  if (store.rooms.empty()) list.child(list_hint("No rooms yet. + makes one you can come back to."));
}

// The second line is the principal's email if known. Otherwise a principal or a token alone is
// enough for "Signed in", which covers the time when a token is there but the principal is not.
kit::Element person_row(const shell::Shell& shell, kit::WeakEntity<Home> weak) {
  std::string second;
  if (shell.principal && shell.principal->email) {
    second = *shell.principal->email;
  } else if (shell.principal || shell.session.token) {
    second = "Signed in";
  } else {
    second = "Signed out";
  }
  kit::Element edit = ui::icon_button("edit-me", ui::Icon::Pencil, sizes::kIconButton);
  edit.on_click(ui::update_on_click(
      weak, [](Home& home, kit::Context<Home>& cx) { toggle_account_area(home, cx); }));
  ui::with_tooltip(std::move(edit), "Account");
  kit::Element settings = ui::icon_button("settings", ui::Icon::Settings, sizes::kIconButton);
  settings.on_click(ui::app_on_click([](kit::App& app) { home_actions(app).open_settings(app); }));
  ui::with_tooltip(std::move(settings), "Settings (Ctrl+,)");
  return kit::div()
      .id("me")
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceMd)
      .pt(sizes::kSpaceMd)
      .pr(sizes::kSpaceMd)
      .pb(sizes::kSpaceMd)
      .pl(sizes::kSpaceXl)
      .border_widths({sizes::kHairline, 0, 0, 0}, palette::kLine)
      .child(ui::avatar(shell.session.name, kAccountFace))
      .child(ui::side_room_label(shell.session.name, second))
      .child(std::move(edit))
      .child(std::move(settings));
}

}  // namespace

void toggle_account_area(Home& home, kit::Context<Home>& cx) {
  // Taken before the flip, as the notices are dismissed only on the way to closed. They have to go
  // then, because render_side_panel keeps the area up while either notice has text, whatever
  // account_open says.
  const bool closing = home.account_open;
  home.account_open = !home.account_open;
  if (closing) {
    cx.app().update(shell::global_shell(cx.app()),
                    [](shell::Shell& shell, kit::Context<shell::Shell>& scx) {
                      // With nothing to dismiss, the Shell is left untouched and its observers are
                      // not notified.
                      if (shell.notice_text.empty() && shell.store_notice.empty()) return;
                      shell::dismiss_notices(shell);
                      scx.notify();
                    });
  }
  cx.notify();
}

kit::Element render_side_panel(const Home& home, const shell::Shell& shell,
                               kit::Context<Home>& cx) {
  // Handlers get a weak handle, so the element tree does not keep the Home alive.
  const auto weak = cx.weak_entity();
  kit::Element list = kit::div();
  // The list takes the height that the other parts leave. The zero minimum lets it shrink below
  // its content and scroll, instead of pushing the person row out of the panel.
  list.id("list")
      .flex_1()
      .min_h(0)
      .overflow_y_scroll()
      .pt(sizes::kSpace2xs)
      .pr(sizes::kSpaceSm)
      .pb(sizes::kSpaceSm)
      .pl(sizes::kSpaceSm);
  // Checked before either list, since a store still being read could look empty and bring up the
  // hint that there are no rooms or calls yet.
  if (shell.store_loading) {
    // The first window is up before a large store has been read.
    list.child(list_hint(shell::kLoadingStoreText));
  } else if (home.side_tab == SideTab::History) {
    history_list(list, home, shell.store, weak);
  } else {
    rooms_list(list, home, shell.store, weak);
  }

  kit::Element panel = kit::div();
  panel.w(kPanelWidth)
      .h_full()
      .flex_none()
      .flex()
      .flex_col()
      .bg(palette::kHomeSide)
      .border_widths({0, sizes::kHairline, 0, 0}, palette::kLine)
      .child(header(home));
  // Hidden rooms are kept per principal, so the button depends on the entry for the one in
  // rooms_principal. Rooms hidden under another principal do not bring it up, and neither does an
  // entry that is present but empty.
  if (shell.store.rooms_principal) {
    const auto hidden = shell.store.hidden_rooms.find(*shell.store.rooms_principal);
    if (hidden != shell.store.hidden_rooms.end() && !hidden->second.empty()) {
      panel.child(ui::button("restore-rooms", "Restore hidden rooms", std::nullopt,
                             ui::ButtonStyle::Secondary, true)
                      .on_click(ui::app_on_click(
                          [](kit::App& app) { home_actions(app).restore_hidden_rooms(app); })));
    }
  }
  panel.child(tabs_row(home, weak));
  // A notice opens the area even when the user has not, so that its text is seen.
  if (home.account_open || !shell.notice_text.empty() || !shell.store_notice.empty()) {
    panel.child(account_area(home, shell));
  }
  // The list is filled early but added here, because the order of the child calls is the order
  // down the column: the parts above it first, then the list, then the person row at the bottom.
  return std::move(panel).child(std::move(list)).child(person_row(shell, weak));
}

}  // namespace orvix_desktop::home
