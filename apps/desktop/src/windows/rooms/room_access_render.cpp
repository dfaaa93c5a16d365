// The room-access window's element tree: a top strip, the scrolling content, the status line
// and the footer, around one of the account-changed notice, the closed room, the create form,
// the loading state or the page of a loaded room. The render changes no state; its listeners
// hold the view weakly.
#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/shell/room_kind_label.h"
#include "apps/desktop/src/state/shell/room_link.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/rooms/room_access.h"
#include "apps/desktop/src/windows/rooms/room_access_pieces.h"
#include "apps/desktop/src/windows/rooms/room_access_render_parts.h"
#include "apps/desktop/src/windows/rooms/room_access_texts.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::rooms {
namespace sizes = ui::sizes;

namespace render {

// Wraps a step as a click listener. It holds the view weakly, so a listener left in the element
// tree doesn't keep a closed window's view alive, and the step runs inside an update of the view.
kit::MouseListener<kit::ClickEvent> on_view(const kit::WeakEntity<RoomAccess>& weak, Step step) {
  return [weak, step = std::move(step)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update_weak(weak, [&](RoomAccess& view, kit::Context<RoomAccess>& cx) { step(view, cx); });
  };
}

// Does no checks of its own: `run_room_access_action` decides at click time whether the action may
// start. The target is copied on each click, so the same listener can fire more than once.
Step run(shell::RoomAccessAction action, std::string target) {
  return [action, target = std::move(target)](RoomAccess& view, kit::Context<RoomAccess>& cx) {
    view.run_room_access_action(action, cx, target);
  };
}

// The text is fixed when the button is built, so a click copies what was on screen at that render.
Step copy(std::string text) {
  return [text = std::move(text)](RoomAccess& view, kit::Context<RoomAccess>& cx) {
    view.copy_room_link(text, cx);
  };
}

// The text block takes the free width and may shrink to 0, which keeps the buttons at the right
// edge in the order given.
kit::Element list_row(std::string line, std::string paragraph, std::vector<kit::Element> buttons) {
  kit::Element row =
      kit::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(sizes::kSpaceMd)
          .child(kit::div()
                     .flex_1()
                     .min_w(0)
                     .child(ui::style_text_preset(kit::div().child(kit::text(std::move(line)))))
                     .child(ui::access_paragraph(std::move(paragraph))));
  for (auto& button : buttons) row.child(std::move(button));
  return row;
}

// Changes the look only. A dimmed button still receives clicks, and refusing them is left to the
// handler. With `dims` false, or while the frame is idle, the element comes back unchanged.
kit::Element Frame::dim(kit::Element element, bool dims) const {
  if (dims && !idle) element.opacity(kDimmed);
  return element;
}

}  // namespace render

namespace {

namespace palette = ui::palette;
using orvix_core::store::RoomKind;
using ui::ButtonStyle;
using ui::Icon;
using namespace render;

constexpr float kTopSpace = 40;  // an empty band over the content
constexpr float kContentBottom = 18;

// The highlighted button follows `state.room_kind`, which is also what selects the description
// below the pair, so the two agree in each render.
kit::Element kind_button(const Frame& f, RoomKind kind, const char* id) {
  return ui::button(id, std::string(shell::room_kind_label(kind)), Icon::Users,
                    f.view.state.room_kind == kind ? ButtonStyle::Primary : ButtonStyle::Secondary,
                    false)
      .on_click(on_view(f.weak, [kind](RoomAccess& view, kit::Context<RoomAccess>& cx) {
        view.choose_kind(kind, cx);
      }));
}

// The form is drawn even for someone who may not create rooms; they get a sign-in button as well,
// and the create button is dimmed.
void create_form(const Frame& f, kit::Element& column) {
  kit::App& app = f.cx.app();
  const bool may_create = can_create_room(f.shell);
  column.child(ui::access_section("Create a room"))
      .child(
          kit::div().flex().flex_row().child(framed_input(f.view.room_name_input, f.window, app)))
      .child(kit::div()
                 .flex()
                 .flex_row()
                 .gap(sizes::kSpaceSm)
                 .child(kind_button(f, RoomKind::Private, "private"))
                 .child(kind_button(f, RoomKind::Public, "public")))
      .child(ui::access_paragraph(std::string(room_kind_description(f.view.state.room_kind))));
  if (!may_create) {
    column.child(ui::access_paragraph("Sign in with an account to create rooms."))
        .child(ui::button("signin", "Sign in", Icon::LogIn, ButtonStyle::Secondary, false)
                   .on_click([](const kit::ClickEvent&, kit::Window&, kit::App& a) {
                     // Signing in belongs to the Shell and not to this view, so the listener looks
                     // the Shell up at the click and needs no handle of the view.
                     a.update(shell::global_shell(a),
                              [](shell::Shell& shell, kit::Context<shell::Shell>& scx) {
                                account::on_sign_in_click(shell, scx);
                              });
                   }));
  }
  kit::Element create = ui::button("create", f.view.state.busy ? "Creating\u2026" : "Create room",
                                   Icon::Plus, ButtonStyle::Primary, false)
                            .on_click(on_view(f.weak, run(shell::RoomAccessAction::Create)));
  // `f.dim` knows only about a running action, a changed account or a closed room. A missing right
  // to create leaves the frame idle, so it has to be dimmed here.
  if (!may_create) create.opacity(kDimmed);
  column.child(kit::div().flex().flex_row().child(f.dim(std::move(create), true)));
}

// Shows the room's name, kind and address to anyone with access. One `link` string, built from the
// session copy and the room id, is displayed, copied and compared with `copied_text`, so the
// "Copied" label always refers to the address on screen.
void room_head(const Frame& f, kit::Element& column) {
  const auto& room = f.view.state.detail->room;
  const std::string link = shell::room_link(f.view.state.session, room.id);
  const bool copied = f.view.state.copied_text == link;
  column.child(ui::access_section(room.name))
      .child(ui::access_paragraph(fmt::format("{}. {}", shell::room_kind_label(room.kind),
                                              room_kind_description(room.kind))))
      .child(kit::div()
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(sizes::kSpaceSm)
                 .child(ui::style_text_preset(kit::div()
                                                  .flex_1()
                                                  .min_w(0)
                                                  .text_size(sizes::kTextXs)
                                                  .text_color(palette::kTextFaint)
                                                  .child(kit::text(link))))
                 .child(ui::button("room-link", copied ? "Copied" : "Copy room address", Icon::Link,
                                   ButtonStyle::Secondary, true)
                            .on_click(on_view(f.weak, copy(link)))));
  // Only a room with an expiry shows this text, and only its owner can keep it. The remaining time
  // is taken at the render, so it moves on when the window is drawn again.
  if (room.expires) {
    column.child(ui::access_paragraph(room_expiry_text(*room.expires, local_time::unix_now())));
    if (f.owner) {
      column.child(kit::div().flex().flex_row().child(
          f.dim(ui::button("keep-room", "Keep as room", Icon::Plus, ButtonStyle::Secondary, true)
                    .on_click(on_view(f.weak, run(shell::RoomAccessAction::Keep))),
                true)));
    }
  }
  if (room.kind == RoomKind::Private) {
    column.child(ui::access_paragraph("The room address is for people who already have access."));
  }
}

// No entry means this person hasn't been poked in this call. `NotInCall` leaves the switch and
// ends as "Not reached".
std::string poke_label(const std::optional<call::PokeState>& poke) {
  if (!poke) return "Poke";
  switch (*poke) {
    case call::PokeState::Requested:
      return "Poking\u2026";
    case call::PokeState::Reached:
      return "Poked";
    case call::PokeState::NotInCall:
      break;
  }
  return "Not reached";
}

// The outcome of a poke takes precedence over where the person is. A poke still in `Requested`
// says nothing new here, so someone who stepped away reads "Poking…" on the button and "Stepped
// away into another call" in the row.
std::string poke_paragraph(const PokeCandidate& person) {
  if (person.poke == call::PokeState::NotInCall) {
    return "Not in a call now, so a poke can't reach them yet. Send them the room address.";
  }
  if (person.poke == call::PokeState::Reached) {
    return "Poked. They can join from the card by their call.";
  }
  return person.away_in_call ? "Stepped away into another call" : "Can join this room";
}

// Lists the people who could be brought into the running call. It draws nothing unless the call is
// in this room, the people have been read, and the user is connected and not away themselves.
void not_in_call(const Frame& f, kit::Element& column) {
  // `people` is optional inside a loaded `detail`: the page can be up before the people are known,
  // and the section then stays out rather than showing an empty list.
  if (!f.view.call || !f.view.state.detail || !f.view.state.detail->people) return;
  kit::App& app = f.cx.app();
  const kit::Entity<call::Call> call_entity = *f.view.call;
  const call::Call& call = app.read(call_entity);
  if (call.leg != call::Leg::Connected || call.away) return;
  std::vector<CallPresence> members;
  // The user's own entry is added by hand, or they would be offered a poke button for themselves.
  // Its identity falls back to the `me` member while the call has none, and away is false because
  // the check above has ruled it out.
  members.push_back({call.identity.value_or(app.read(call.me).identity), false});
  for (const auto& member : call.members) {
    const call::Member& m = app.read(member);
    members.push_back({m.identity, m.away});
  }
  // Matching goes by the part of the identity before the first ":", so a member "u1:x" covers the
  // person "u1".
  const auto people = people_not_in_call(*f.view.state.detail->people, members, call.poked);
  if (people.empty()) return;
  column.child(ui::access_section("Not in the call"))
      .child(ui::access_paragraph(
          "A poke reaches someone who is in another call: their Orvix chimes and offers to bring "
          "them here."));
  for (std::size_t i = 0; i < people.size(); ++i) {
    const PokeCandidate& person = people[i];
    // The button is primary until a poke has any state, then secondary. It is never dimmed,
    // because a poke goes through the call and not through the window's single action.
    kit::Element poke =
        ui::button_with_id(kit::ElementId("poke", i), poke_label(person.poke),
                           person.poke == call::PokeState::Reached ? Icon::Check : Icon::BellRing,
                           person.poke ? ButtonStyle::Secondary : ButtonStyle::Primary)
            .on_click([call_entity, id = person.id, name = person.name](const kit::ClickEvent&,
                                                                        kit::Window&, kit::App& a) {
              // The id and name were copied into the listener because `people` is local to this
              // render and gone by the time of a click.
              a.update(call_entity, [&](call::Call& c, kit::Context<call::Call>& ccx) {
                call::poke_member(c, id, name, ccx);
              });
            });
    std::vector<kit::Element> buttons;
    buttons.push_back(std::move(poke));
    column.child(list_row(person.name, poke_paragraph(person), std::move(buttons)));
  }
}

// Picks the one page to show, and the order of the checks matters. A changed account hides
// everything else, and a closed room hides its details even if they are still loaded. Without a
// room id this is the create form. The sections after the `detail` check dereference it freely.
kit::Element content(const Frame& f) {
  const auto& state = f.view.state;
  kit::Element column = kit::div().flex().flex_col().gap(sizes::kSpaceXl);
  if (state.session_rejected) {
    return std::move(column).child(
        ui::access_paragraph("Sign in to the intended account, then reopen Room access."));
  }
  if (state.closed) {
    return std::move(column)
        .child(ui::access_section("Room closed"))
        .child(ui::access_paragraph(
            "The link no longer admits anyone. Your local call history is kept."));
  }
  if (!state.room_id) {
    create_form(f, column);
    return column;
  }
  // No detail means either the first load is still running or it ended without a result; `busy`
  // tells the two apart.
  if (!state.detail) {
    return std::move(column).child(ui::access_paragraph(
        state.busy ? "Loading room\u2026" : "Room details could not be loaded."));
  }
  room_head(f, column);
  not_in_call(f, column);
  // The owner gets the management sections. Others see a hint in a private room, and nothing more
  // in a public one.
  if (f.owner) {
    owner_sections(f, column);
  } else if (state.detail->room.kind == RoomKind::Private) {
    column.child(ui::access_paragraph("Ask the room owner to invite someone or change access."));
  }
  return column;
}

// Shows one message at a time: an error first, then the running action, then the notice. A notice
// set earlier is hidden while `busy` is true and shows again afterwards if it is still there and
// no error came up. With none of the three, the line takes no space.
std::optional<kit::Element> status_line(const shell::RoomAccessState& state) {
  std::string text;
  kit::Color colour;
  if (state.error_text) {
    text = *state.error_text;
    colour = palette::kRed;
  } else if (state.busy) {
    text = "Working\u2026";
    colour = palette::kBlue;
  } else if (state.toast) {
    text = *state.toast;
    colour = palette::kTextMuted;
  } else {
    return std::nullopt;
  }
  return kit::div()
      .id("room-access-status")
      .flex_none()
      .px(sizes::kSpace4xl)
      .py(sizes::kSpaceMd)
      .text_size(sizes::kTextXs)
      .text_color(colour)
      .child(kit::text(std::move(text)));
}

// Refresh and Cancel stand on the left, Done on the right. `room_mode` is false for the create
// form, a closed room and a changed account, where there is no room to refresh.
kit::Element footer(const Frame& f, bool room_mode) {
  kit::Element row = kit::div()
                         .id("room-access-footer")
                         .flex_none()
                         .border_widths({.top = sizes::kHairline}, palette::kLine)
                         .p(sizes::kSpace2xl)
                         .flex()
                         .flex_row()
                         .gap(sizes::kSpaceSm);
  if (room_mode) {
    row.child(f.dim(ui::button("refresh", "Refresh", std::nullopt, ButtonStyle::Secondary, false)
                        .on_click(on_view(f.weak, run(shell::RoomAccessAction::Refresh))),
                    true));
  }
  // Cancel appears only while a second click is awaited, for closing the room as well as for
  // removing a member. It is not dimmed, so it looks available during an action too.
  if (f.view.confirm.kind != PendingConfirmation::Kind::None) {
    row.child(ui::button("cancel-confirm", "Cancel", std::nullopt, ButtonStyle::Secondary, false)
                  .on_click(on_view(f.weak, [](RoomAccess& v, kit::Context<RoomAccess>& cx) {
                    v.cancel_confirm(cx);
                  })));
  }
  // The empty stretching element takes the free width and pushes Done to the right edge.
  return std::move(row)
      .child(kit::div().flex_1())
      .child(ui::button("done", "Done", std::nullopt, ButtonStyle::Secondary, false)
                 .on_click([](const kit::ClickEvent&, kit::Window& window, kit::App& app) {
                   // The click is handled inside the window that is about to go, so closing waits
                   // until the current update has ended. Only the id is captured, since the
                   // `window` reference may not outlive the handler.
                   app.defer([id = window.id()](kit::App& a) { a.close_window(id); });
                 }));
}

}  // namespace

// Gathers what the sections share into one `Frame`, then stacks the parts of the window. The Shell
// is read anew on each render, so ownership and the right to create follow the current account.
kit::Element render_room_access(RoomAccess& view, kit::Window& window,
                                kit::Context<RoomAccess>& cx) {
  const shell::Shell& shell = cx.app().read(shell::global_shell(cx.app()));
  const shell::RoomAccessState& state = view.state;
  Frame f{.view = view, .window = window, .cx = cx, .shell = shell, .weak = cx.weak_entity()};
  // `idle` and `owner` must be set before `content` and `footer` run, because these read them for
  // dimming and for choosing the sections.
  f.idle = !state.busy && !state.session_rejected && !state.closed;
  f.owner = view.owns_room(shell);
  // Having a room id isn't enough: after an account change or a closing the id can still be set,
  // but the room can no longer be worked with.
  const bool room_mode = state.room_id && !state.session_rejected && !state.closed;

  // Only the middle part scrolls. It takes the free height, and its minimum height of 0 lets it
  // shrink below its content; without that, a long list of people would push the footer out of the
  // window.
  kit::Element root = kit::div()
                          .id("room-access")
                          .size_full()
                          .flex()
                          .flex_col()
                          .bg(palette::kPanel)
                          .text_color(palette::kText)
                          .text_size(sizes::kTextBase)
                          .child(kit::div().h(kTopSpace).flex_none())
                          .child(kit::div()
                                     .id("room-access-scroll")
                                     .flex_1()
                                     .min_h(0)
                                     .overflow_y_scroll()
                                     .px(sizes::kSpace4xl)
                                     .pb(kContentBottom)
                                     .child(content(f)));
  // Added outside the scrolling part, so an error stays visible wherever the user has scrolled to.
  if (auto line = status_line(state)) root.child(std::move(*line));
  return std::move(root).child(footer(f, room_mode));
}

}  // namespace orvix_desktop::rooms
