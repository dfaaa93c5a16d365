#include "apps/desktop/src/windows/home/room_page.h"

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/shell/home_shell_steps.h"
#include "apps/desktop/src/state/shell/room_link.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/face_pile.h"
#include "apps/desktop/src/ui/open_and_copy_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/windows/home/click_operations.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/windows/home/page_blocks.h"
#include "apps/desktop/src/windows/home/past_call_actions.h"
#include "apps/desktop/src/windows/home/room_page_model.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using home::Home;

constexpr float kRoomFace = 40;  // the room's picture or face by its title
constexpr float kStatusGap = 7;  // between the live dot and the call's status
constexpr float kLiveFace = 26;  // the faces in the live call's card
// A past call's row: its space over and under, the time's column, the faces, the icons.
constexpr float kCallRowPaddingY = 7;
constexpr float kTimeWidth = 44;
constexpr float kCallRowFace = 20;
constexpr float kCallRowIcon = 13;

kit::Element with_tip(kit::Element element, std::string tip) {
  ui::with_tooltip(std::move(element), std::move(tip));
  return element;
}

// The two-click removal: the first click marks the room, the second hides it here.
kit::MouseListener<kit::ClickEvent> remove_room_on_click(kit::WeakEntity<Home> weak,
                                                         std::string room_id, bool armed) {
  return [weak, room_id = std::move(room_id), armed](const kit::ClickEvent&, kit::Window&,
                                                     kit::App& app) {
    if (!armed) {
      app.update_weak(weak, [&](Home& h, kit::Context<Home>& cx) {
        h.remove_armed = room_id;
        cx.notify();
      });
      return;
    }
    app.update_weak(weak, [](Home& h, kit::Context<Home>& cx) {
      h.remove_armed.reset();
      cx.notify();
    });
    app.update(shell::global_shell(app), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
      shell::hide_room(shell, cx, room_id);
    });
    app.update_weak(
        weak, [&](Home& h, kit::Context<Home>& cx) { home::forget_room_in_home(h, room_id, cx); });
  };
}

std::vector<kit::Element> saved_room_actions(const Home& home, const RoomPageModel& model,
                                             const std::string& room_id, std::string link,
                                             kit::WeakEntity<Home> weak) {
  std::vector<kit::Element> actions;
  actions.push_back(with_tip(ui::icon_button("copy-link", ui::Icon::Link, sizes::kIconButton)
                                 .on_click(ui::copy_to_clipboard_on_click(std::move(link))),
                             "Copy the room's link"));
  actions.push_back(with_tip(ui::icon_button("room-access", ui::Icon::UserPlus, sizes::kIconButton)
                                 .on_click(home::open_room_access_on_click(room_id)),
                             model.access_tooltip));
  if (model.kept) {
    actions.push_back(with_tip(
        ui::icon_button("room-settings", ui::Icon::Settings, sizes::kIconButton)
            .on_click([weak, room_id](const kit::ClickEvent&, kit::Window& window, kit::App& app) {
              app.update_weak(weak, [&](Home& h, kit::Context<Home>& cx) {
                home::home_actions(cx.app()).open_room_settings(h, room_id, window, cx);
              });
            }),
        "Room settings"));
  }
  if (!model.armed) {
    actions.push_back(with_tip(ui::icon_button("remove-room", ui::Icon::Trash2, sizes::kIconButton)
                                   .on_click(remove_room_on_click(weak, room_id, false)),
                               "Remove from your rooms on this computer"));
  } else {
    actions.push_back(with_tip(
        ui::button("remove-room", "Remove?", ui::Icon::Trash2, ui::ButtonStyle::Danger, true)
            .bg(palette::kRaised)
            .on_click(remove_room_on_click(weak, room_id, true)),
        "Click again to remove; Restore hidden rooms can undo this"));
  }
  if (!home.call_watch) {
    actions.push_back(
        ui::button("call", model.call_label, ui::Icon::Phone, ui::ButtonStyle::Primary, false)
            .ml(sizes::kSpace2xs)
            .on_click(home::join_room_on_click(room_id)));
  } else {
    kit::Element call = ui::button_element("call", model.call_label, ui::Icon::Phone,
                                           ui::ButtonStyle::Primary, false);
    call.opacity(0.4f);
    actions.push_back(with_tip(std::move(call), model.live && model.live->in_this_call
                                                    ? "You're in this call"
                                                    : "You're in a call; leave it first"));
  }
  return actions;
}

kit::Element header(const Home& home, const RoomPageModel& model, const std::string& room_id,
                    std::string link, kit::WeakEntity<Home> weak) {
  const auto picture = home.icon_cache.find(room_id);
  const QImage* image =
      model.saved && picture != home.icon_cache.end() ? &picture->second.image : nullptr;
  kit::Element actions = kit::div();
  actions.flex_none().flex().flex_row().items_center().gap(sizes::kSpace2xs);
  if (model.saved) {
    actions.children(saved_room_actions(home, model, room_id, std::move(link), weak));
  } else {
    actions.children(home::past_call_actions(home, room_id, model.title, model.one_time));
  }
  return kit::div()
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceLg)
      .pt(sizes::kSpaceXl)
      .pl(sizes::kSpace5xl)
      .pr(sizes::kSpace2xl)
      .child(home::with_room_icon(image, ui::avatar(model.title, kRoomFace), kRoomFace))
      .child(kit::div()
                 .flex_1()
                 .min_w(0)
                 .flex()
                 .flex_col()
                 .child(home::page_title(model.title))
                 .child(kit::div()
                            .text_size(sizes::kTextSm)
                            .text_color(palette::kTextMuted)
                            .truncate()
                            .child(kit::text(model.subtitle))))
      .child(std::move(actions));
}

kit::Element live_card(const Home& home, const RoomLiveCard& card) {
  kit::Element about = kit::div();
  about.flex_1()
      .min_w(0)
      .flex()
      .flex_col()
      .gap(sizes::kSpace3xs)
      .child(kit::div()
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(kStatusGap)
                 .child(home::live_dot())
                 .child(kit::div().font_weight(600).child(kit::text(card.status))));
  if (card.minutes) {
    about.child(kit::div().text_color(palette::kTextMuted).child(kit::text(card.duration())));
  }
  about.child(kit::div()
                  .text_size(sizes::kTextXs)
                  .text_color(palette::kTextMuted)
                  .truncate()
                  .child(kit::text(card.people)));
  kit::Element row = kit::div();
  row.flex_none()
      .mt(sizes::kSpace2xl)
      .ml(sizes::kSpace5xl)
      .mr(sizes::kSpace5xl)
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceLg)
      .p(sizes::kSpaceLg)
      .rounded(sizes::kRadiusXl)
      .bg(palette::kSurface)
      .child(ui::face_pile(card.faces, kLiveFace, 4, palette::kSurface))
      .child(std::move(about));
  if (card.in_this_call && home.call_watch && home.call_watch->state.call_window_open) {
    row.child(ui::button("show-call", "Show call", std::nullopt, ui::ButtonStyle::Secondary, true)
                  .on_click([call = home.call_watch->call](const kit::ClickEvent&, kit::Window&,
                                                           kit::App& app) {
                    home::home_actions(app).show_call_window(app, call);
                  }));
  }
  return row;
}

kit::Element call_row(const RoomCallRow& row, const std::string& room_id,
                      kit::WeakEntity<Home> weak) {
  const auto faint = palette::kTextFaint;
  kit::Element line = kit::div();
  line.id(kit::ElementId("room-call", row.index))
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceLg)
      .py(kCallRowPaddingY)
      .px(sizes::kSpaceSm)
      .rounded(sizes::kRadiusLg)
      .cursor_pointer()
      .hover(kit::StyleRefinement{}.bg(palette::kHoverRow))
      .child(kit::div().w(kTimeWidth).flex_none().font_weight(600).child(kit::text(row.time)))
      .child(ui::face_pile(row.faces, kCallRowFace, 4, palette::kPanel))
      .child(kit::div()
                 .flex_1()
                 .min_w(0)
                 .truncate()
                 .text_color(palette::kTextMuted)
                 .child(kit::text(row.people)));
  if (row.transcript) line.child(ui::icon(ui::Icon::Captions, kCallRowIcon, faint));
  if (row.recordings) line.child(ui::icon(ui::Icon::CircleDot, kCallRowIcon, faint));
  if (row.duration) {
    line.child(kit::div()
                   .flex_none()
                   .text_size(sizes::kTextXs)
                   .text_color(faint)
                   .child(kit::text(*row.duration)));
  }
  line.child(ui::icon(ui::Icon::ChevronRight, sizes::kIconSm, faint))
      .on_click(
          ui::update_on_click(weak, [room_id, index = row.index](Home& h, kit::Context<Home>& cx) {
            home::select_home_page(h, room_id, home::PageKind::PastCall, index, cx);
          }));
  return line;
}

kit::Element history(const RoomPageModel& model, const std::string& room_id,
                     kit::WeakEntity<Home> weak) {
  if (model.calls.empty()) {
    return ui::empty_state(ui::Icon::Phone, "No calls in this room yet",
                           "Press Call to start one. Invite people with the person button above.");
  }
  kit::Element list = kit::div();
  list.flex().flex_col();
  for (const auto& row : model.calls) {
    if (row.heading) list.child(home::section_label(*row.heading));
    list.child(call_row(row, room_id, weak));
  }
  return list;
}

kit::Element tab(const char* id, const char* label, std::optional<std::uint64_t> count,
                 std::uint8_t value, std::uint8_t current, kit::WeakEntity<Home> weak) {
  return home::pill_button(id, label, count, current == value)
      .on_click(ui::update_on_click(weak, [value](Home& h, kit::Context<Home>& cx) {
        h.room_tab = value;
        cx.notify();
      }));
}

}  // namespace

kit::Element render_room_page(const Home& home, const shell::Shell& shell, std::string_view room_id,
                              kit::Context<Home>& cx) {
  const auto weak = cx.weak_entity();
  const std::string id(room_id);
  std::optional<std::string_view> principal;
  if (shell.principal) principal = shell.principal->id;
  std::optional<std::string_view> pending;
  if (home.remove_armed) pending = *home.remove_armed;
  const RoomPageModel model = room_page_model(RoomPageInput{
      .room_id = room_id,
      .store = &shell.store,
      .principal_id = principal,
      .call = home.call_watch ? &home.call_watch->state : nullptr,
      .pending_removal = pending,
      .now = local_time::unix_now(),
  });

  kit::Element page = home::page_column();
  page.child(header(home, model, id, shell::room_link(shell.session, room_id), weak));
  if (model.live) page.child(live_card(home, *model.live));
  page.child(home::page_tabs()
                 .mt(sizes::kSpace2xl)
                 .child(tab("tab-history", "History", model.calls.size(), 0, home.room_tab, weak))
                 .child(tab("tab-files", "Files", std::nullopt, 1, home.room_tab, weak)));
  kit::Element body = home::page_body("room-body");
  body.pt(sizes::kSpaceXs).px(sizes::kSpace3xl);
  if (home.room_tab == 1) {
    body.child(ui::empty_state(
        ui::Icon::Upload, "No files",
        "Soon you'll drop files on a call to share them with the room; they'll stay here."));
  } else {
    body.child(history(model, id, weak));
  }
  page.child(std::move(body));
  return page;
}

}  // namespace orvix_desktop::home
