/*
 * Renders one past call by looking up the saved room and the room's calls in the Shell's store,
 * then stacking a header, a people row, the tabs and the chosen tab's body in a column. What the
 * user can change, namely the chosen tab, the playback and the current page, lives in the Home;
 * click handlers update it through a weak handle, and the next render reads it back. Whether the
 * room is still saved decides the title, the back link and the buttons in the header.
 */
#include "apps/desktop/src/windows/home/past_call_page.h"

#include <algorithm>

#include <fmt/format.h>

#include "apps/desktop/src/state/call/data_usage.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/byte_size.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/face_pile.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/windows/home/calls_of_room.h"
#include "apps/desktop/src/windows/home/click_operations.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/windows/home/page_blocks.h"
#include "apps/desktop/src/windows/home/past_call_actions.h"
#include "apps/desktop/src/windows/home/past_call_playback.h"
#include "apps/desktop/src/windows/home/past_call_transcript.h"
#include "apps/desktop/src/windows/home/recordings_tab.h"
#include "apps/desktop/src/windows/home/room_page.h"
#include "apps/desktop/src/windows/home/summary_tab.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using orvix_core::store::HistoryItem;
using orvix_core::store::SavedRoom;

constexpr float kBackLinkHeight = 24;
constexpr float kTitleRowHeight = 40;
constexpr float kPagerHeight = 26;  // the earlier and later call buttons
constexpr float kPeopleRowHeight = 24;
constexpr float kPeopleFace = 18;

// The click handler captures the room's id rather than the reference, which points into the store
// and is good for this render only.
kit::Element back_link(const SavedRoom& room, kit::WeakEntity<Home> weak) {
  return kit::div()
      .id("back")
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpace3xs)
      .ml(-sizes::kSpaceXs)
      .pl(sizes::kSpace3xs)
      .pr(sizes::kSpaceSm)
      .h(kBackLinkHeight)
      .rounded(sizes::kRadiusXs)
      .text_size(sizes::kTextSm)
      .text_color(palette::kTextMuted)
      .cursor_pointer()
      .hover(kit::StyleRefinement{}.text(palette::kText).bg(palette::kHoverRow))
      .child(ui::icon(ui::Icon::ChevronLeft, sizes::kIconSm, palette::kTextMuted))
      .child(kit::div().truncate().child(kit::text(room.name)))
      .on_click(ui::update_on_click(weak, [room_id = room.id](Home& home, kit::Context<Home>& cx) {
        select_home_page(home, room_id, PageKind::Room, std::nullopt, cx);
      }));
}

// `target` is a position in the room's list of calls, fixed at render time. The handler is
// attached even to a disabled button, so it has to test `enabled` itself; the dimmed look alone
// would not stop a press.
kit::Element pager_button(const char* id, ui::Icon icon, bool enabled, const char* tooltip,
                          std::string room_id, std::size_t target, kit::WeakEntity<Home> weak) {
  kit::Element button = page_button(id, icon, enabled);
  ui::with_tooltip(std::move(button), tooltip);
  button.on_click([enabled, room_id = std::move(room_id), target, weak](
                      const kit::ClickEvent&, kit::Window&, kit::App& app) {
    if (!enabled) return;
    app.update_weak(weak, [&](Home& home, kit::Context<Home>& cx) {
      select_home_page(home, room_id, PageKind::PastCall, target, cx);
    });
  });
  return button;
}

// The choice is stored in the Home, not in the button: a press writes the tab and asks for a
// render, which then marks the matching pill as active.
kit::Element tab_button(const Home& home, kit::WeakEntity<Home> weak, const char* id,
                        const char* label, PastCallTab tab, std::optional<std::uint64_t> count) {
  return pill_button(id, label, count, home.past_call_tab == tab)
      .on_click(ui::update_on_click(weak, [tab](Home& home, kit::Context<Home>& cx) {
        home.past_call_tab = tab;
        cx.notify();
      }));
}

kit::Element summary_tab(const HistoryItem& call, kit::App& app) {
  // A start time of 0 stands for a call that never connected, so the summary view is not asked to
  // render it.
  if (call.started == 0) {
    return ui::empty_state(ui::Icon::PhoneOff, "This call didn't connect",
                           "There's nothing to summarize.");
  }
  return home::render_summary_tab(call, app);
}

}  // namespace

namespace {

// A kept room's past call offers to join the room (element "call-room"), dimmed while a call
// is live, as the room page's call button is.
kit::Element join_room_button(const Home& home, const SavedRoom& room) {
  const std::string label = "Join " + room.name;
  if (!home.call_watch) {
    return ui::button("call-room", label, ui::Icon::Phone, ui::ButtonStyle::Primary, false)
        .on_click(join_room_on_click(room.id));
  }
  // Built without a click handler, so pressing it while a call is going on does nothing but show
  // the reason in the tooltip.
  kit::Element join =
      ui::button_element("call-room", label, ui::Icon::Phone, ui::ButtonStyle::Primary, false);
  join.opacity(0.4f);
  ui::with_tooltip(std::move(join), home.call_watch->state.room_id == room.id
                                        ? "You're in this call"
                                        : "You're in a call; leave it first");
  return join;
}

}  // namespace

kit::Element render_past_call_page(const Home& home, const shell::Shell& shell,
                                   std::string_view room_id, std::size_t position,
                                   kit::Context<Home>& cx) {
  const auto& store = shell.store;
  // May be the end iterator when the room is not saved; it is dereferenced below only in branches
  // guarded by `kept`.
  const auto saved = std::ranges::find(store.rooms, room_id, &SavedRoom::id);
  const auto calls = calls_of_room(store.history, room_id);
  // Also catches a room without calls, where even position 0 is out of range. It must come before
  // the indexing on the next line.
  if (position >= calls.size()) return home::render_room_page(home, shell, room_id, cx);
  const HistoryItem call = *calls[position];
  const auto weak = cx.weak_entity();
  const bool kept = saved != store.rooms.end();

  const std::string when =
      call::history_row_when(static_cast<std::int64_t>(call.started), call.duration_secs, false);
  // A saved room already shows its name in the back link, so the title is the time of the call.
  // Otherwise there is no back link and the title has to name the call: a quick-call title for a
  // one-time room, else the room name stored with the call.
  std::string title;
  if (kept) {
    title = when;
  } else {
    title = call.one_time ? call::quick_call_title(&call) : call.room_name;
  }

  // Header: back link, then the title row.
  kit::Element title_row = kit::div();
  // Higher positions are earlier calls, so "older" goes to position + 1 and "newer" to position -
  // 1. With 3 calls at position 0, "older" is enabled (1 < 3) and leads to 1, while "newer" is
  // disabled and gets target 0. The conditional for that target matters because the position is
  // unsigned and 0 - 1 would wrap to a huge number.
  title_row.h(kTitleRowHeight)
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceSm)
      .child(page_title(title).flex_1().min_w(0))
      .child(kit::div()
                 .flex_none()
                 .h(kPagerHeight)
                 .flex()
                 .flex_row()
                 .items_center()
                 .pl(sizes::kSpace3xs)
                 .pr(sizes::kSpace3xs)
                 .rounded(sizes::kRadiusMd)
                 .bg(palette::kSurface)
                 .child(pager_button("older", ui::Icon::ChevronLeft, position + 1 < calls.size(),
                                     "Earlier call", std::string(room_id), position + 1, weak))
                 .child(pager_button("newer", ui::Icon::ChevronRight, position > 0, "Later call",
                                     std::string(room_id), position > 0 ? position - 1 : 0, weak)));
  if (!kept) {
    // The title is passed as a copy, as it goes on into the "Call again" handler; the finished
    // buttons are moved out of the returned list one by one.
    for (auto& action : past_call_actions(home, room_id, title, call.one_time)) {
      title_row.child(std::move(action));
    }
  } else {
    title_row.child(join_room_button(home, *saved));
  }
  kit::Element header = kit::div();
  header.flex_none()
      .flex()
      .flex_col()
      .pt(sizes::kSpaceMd)
      .pl(sizes::kSpace5xl)
      .pr(sizes::kSpace2xl);
  if (kept) header.child(back_link(*saved, weak));
  header.child(std::move(title_row));

  // People and data.
  std::vector<std::string> faces = call.people;
  // The stored people do not include the signed-in person, so the pile gets that face added at the
  // end. The text beside it still uses the stored list: with no one in it the pile shows one face
  // and the text says "Nobody else joined".
  faces.push_back(shell.session.name);
  kit::Element people_row = kit::div();
  people_row.flex_none()
      .h(kPeopleRowHeight)
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceSm)
      .pl(sizes::kSpace5xl)
      .pr(sizes::kSpace3xl)
      .text_size(sizes::kTextSm)
      .text_color(palette::kTextMuted)
      .child(ui::face_pile(faces, kPeopleFace, 5, palette::kPanel))
      .child(kit::div().min_w(0).truncate().child(
          kit::text(call.people.empty() ? std::string("Nobody else joined")
                                        : call::describe_call_people(call.people))));
  // For a saved room the time is already the title, so it is repeated here only when the title
  // names the call instead.
  if (!kept) people_row.child(kit::div().flex_none().child(kit::text("· " + when)));
  // An empty stretching element that takes the free width and so pushes the data usage to the
  // right edge.
  people_row.child(kit::div().flex_1());
  // The usage is optional; without a value the text is left out rather than shown as zero.
  if (const auto bytes = call::past_call_data_usage(call, store.history)) {
    people_row.child(kit::div().flex_none().child(
        kit::text(fmt::format("Your data · {}", ui::format_byte_size(*bytes)))));
  }

  // Tabs and body.
  kit::Element tabs = page_tabs();
  // Only the recordings tab carries a count, and it shows "0" for a call without recordings; the
  // other two pass no count at all.
  tabs.mt(sizes::kSpaceMd)
      .child(tab_button(home, weak, "tab-transcript", "Transcript", PastCallTab::Transcript,
                        std::nullopt))
      .child(tab_button(home, weak, "tab-summary", "Summary", PastCallTab::Summary, std::nullopt))
      .child(tab_button(home, weak, "tab-recordings", "Recordings", PastCallTab::Recordings,
                        call.recordings.size()));
  kit::Element body = page_body("detail-body");
  body.pt(sizes::kSpaceXl).px(sizes::kSpace5xl);
  // Builds just the chosen tab. The transcript gets the playback's look and the bar's handlers, so
  // presses inside it act on the same player as the bar below.
  switch (home.past_call_tab) {
    case PastCallTab::Transcript:
      body.child(render_past_call_transcript(
          call, shell.session.name, past_call_playback_look(home), past_call_bar_handlers(weak)));
      break;
    case PastCallTab::Summary:
      body.child(summary_tab(call, cx.app()));
      break;
    case PastCallTab::Recordings:
      body.child(render_recordings_tab(call.recordings, static_cast<std::int64_t>(call.started)));
      break;
  }

  kit::Element page = page_column();
  page.child(std::move(header))
      .child(std::move(people_row))
      .child(std::move(tabs))
      .child(std::move(body));
  // Added to the page column after the scrolling body, not inside it, so the bar stays in view
  // while the transcript scrolls. It appears only beside the transcript and only when there is
  // something to play.
  if (home.past_call_tab == PastCallTab::Transcript && !call.recordings.empty()) {
    page.child(render_recording_bar(call.recordings, past_call_playback_look(home),
                                    past_call_bar_handlers(weak)));
  }
  return page;
}

}  // namespace orvix_desktop::home
