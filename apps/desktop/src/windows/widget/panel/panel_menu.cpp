// The widget's menu (More), the People panel and the member card.
#include <fmt/format.h>

#include <algorithm>

#include "apps/desktop/src/state/call/call_actions.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/panel_pieces.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/capsule/member_slots.h"
#include "apps/desktop/src/windows/widget/panel/panel_contents.h"
#include "apps/desktop/src/windows/widget/panel/panel_texts.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {

using call::Call;
using call::Member;
namespace palette = ui::palette;
namespace sizes = ui::sizes;

constexpr float kMenuHeaderHeight = 30;
constexpr float kMenuDataHeight = 20;
// The people card's tiles: a face and its name under it.
constexpr float kPersonFace = 34;
constexpr float kPersonTile = 54;
constexpr float kPersonLabelLine = 14;
// At 12 a side, 252 less 24 would leave 228 before the card's border is taken off, so the fourth
// tile of a row would wrap.
constexpr float kPeoplePadX = 11;

kit::Element separator() {
  return kit::div()
      .h(sizes::kHairline)
      .mt(sizes::kSpace2xs)
      .mb(sizes::kSpace2xs)
      .ml(sizes::kSpaceMd)
      .mr(sizes::kSpaceMd)
      .bg(palette::kDivider);
}

// A row `height` high of 12-unit text in `ink`, its pieces centred across it.
kit::Element text_line(float height, kit::Color ink) {
  return kit::div()
      .h(height)
      .flex()
      .flex_row()
      .items_center()
      .text_size(sizes::kTextXs)
      .text_color(ink);
}

// A tile is only 54 wide, so other people go by the first word of their name. The full name
// appears in member_card.
std::string member_label(const Member& member) {
  return member.is_self ? std::string("You") : std::string(call::first_word(member.name));
}

}  // namespace

// Adapts a function that needs just the App to the click listener signature. An empty `fn` gives a
// listener that does nothing, so optional handlers can be passed in without a check. The listener
// owns the function and whatever it captured.
kit::MouseListener<kit::ClickEvent> on_click_run(std::function<void(kit::App&)> fn) {
  return [fn = std::move(fn)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    if (fn) fn(app);
  };
}

// Stops a mouse press from travelling on to the other elements that listen for it. It handles the
// press event alone; the click is a separate listener on the same element.
kit::MouseListener<kit::MouseDownEvent> stop_press() {
  return
      [](const kit::MouseDownEvent&, kit::Window& window, kit::App&) { window.stop_propagation(); };
}

// Stacks a heading above a row of controls, both centred. `lines` has to be the number of lines
// the heading really wraps to, because the height is fixed from it and not measured here;
// chooser_heading_lines counts them for the transcript chooser.
kit::Element heading_over_row(std::string text, kit::Color colour, kit::Element row, int lines) {
  auto heading = kit::div()
                     .max_w(kit::Length::percent(100))
                     .text_size(sizes::kTextXs)
                     .text_color(colour)
                     .child(kit::text(std::move(text)));
  if (lines > 1) {
    // The first line takes kTextLineHeight and each further one adds kHintLineHeight, so a heading
    // of three lines is kTextLineHeight + 2 × kHintLineHeight high.
    std::move(heading)
        .h(kTextLineHeight + kHintLineHeight * static_cast<float>(lines - 1))
        .line_height(kHintLineHeight)
        .text_center();
  } else {
    heading = ui::style_text_preset(std::move(heading).h(kTextLineHeight));
  }
  return kit::div()
      .px(sizes::kSpaceLg)
      .flex()
      .flex_col()
      .items_center()
      .gap(sizes::kSpaceXs)
      .child(std::move(heading))
      .child(std::move(row));
}

// A text_line whose pieces sit together in the middle, as the captions card needs; menu_line
// pushes its pieces to the two ends instead.
kit::Element card_line(float height, kit::Color ink) {
  return text_line(height, ink).px(sizes::kSpaceLg).justify_center().gap(sizes::kSpaceSm);
}

kit::Element menu_line(float height) {
  return text_line(height, palette::kTextMuted).px(sizes::kSpaceMd).justify_between();
}

// Adds the name and the detail to `line` and returns it. min_w(0) lets the name shrink below the
// width of its text, while flex_none keeps the detail at full width, so a long room or member name
// gives way before the call time or status does.
kit::Element name_then_detail(kit::Element line, std::string name, std::string detail) {
  return std::move(line)
      .child(ui::style_text_preset(kit::div()
                                       .min_w(0)
                                       .font_weight(600)
                                       .text_color(palette::kText)
                                       .child(kit::text(std::move(name)))))
      .child(kit::div().flex_none().child(kit::text(std::move(detail))));
}

// Wraps an action so that the panel closes before it runs. set_panel is copied out of `view`, so
// the returned function holds no reference to a view that may be gone by the time of the click.
// Either function may be empty: without set_panel the action still runs, and without `then` the
// click just closes the panel.
std::function<void(kit::App&)> close_panel_then(const WidgetView& view,
                                                std::function<void(kit::App&)> then) {
  return [set_panel = view.handlers.set_panel, then = std::move(then)](kit::App& app) {
    if (set_panel) set_panel(app, std::nullopt);
    if (then) then(app);
  };
}

// Builds the menu from the Call as it is at this render. The rows from Camera to Home are always
// there; recording, transcript and held call rows are added under their own conditions. Click
// handlers must not keep the `call` reference: they copy the values they need or work on the Call
// they are handed when they run.
kit::Element more_panel(const WidgetView& view, kit::App& app) {
  const Call& call = app.read(view.call);
  const auto& program = view.handlers.program;

  // The time is worked out at render, so it moves on only when the panel is drawn again. A call
  // that has not connected yet has an empty detail.
  auto header = name_then_detail(menu_line(kMenuHeaderHeight).gap(sizes::kSpaceLg),
                                 call.room_name.empty() ? "Call" : call.room_name,
                                 call_time_text(call.started_at, app.executor().now()));
  // Without the hook the text is empty, but the row is still drawn and keeps its height of 20.
  const std::string usage = program.data_usage_text ? program.data_usage_text(app, call) : "";
  auto data = menu_line(kMenuDataHeight)
                  .child(kit::div().child(kit::text("Your data usage")))
                  .child(kit::div().child(kit::text(usage)));

  // Every camera state other than Off reads as "On". The icon and the text come from this one
  // value so that they cannot disagree.
  const bool camera = call.camera_state != call::CameraState::Off;
  auto root =
      kit::div()
          .p(sizes::kSpaceXs)
          .flex()
          .flex_col()
          .child(std::move(header))
          .child(std::move(data))
          .child(ui::panel_menu_row("camera", camera ? ui::Icon::Video : ui::Icon::VideoOff,
                                    "Camera", std::string(camera ? "On" : "Off"), false,
                                    close_panel_then(view, update_call(view.call,
                                                                       [](Call& c, auto& cx) {
                                                                         call::toggle_camera(c, cx);
                                                                       }))))
          .child(ui::panel_menu_row(
              "invite", ui::Icon::UserPlus, "Invite", std::nullopt, false,
              close_panel_then(view,
                               [open = program.open_room_access, room = call.room](kit::App& a) {
                                 // The room was copied when the row was built, so the click opens
                                 // access for the room that the menu was drawn for.
                                 if (open) open(a, room);
                               })))
          .child(ui::panel_menu_row(
              "window", ui::Icon::Maximize2, "Call window", std::nullopt, false,
              close_panel_then(view, update_call(view.call,
                                                 [](Call& c, auto& cx) {
                                                   call::set_call_option_and_notify(c, true, cx);
                                                 }))))
          .child(ui::panel_menu_row("home", ui::Icon::House, "Home", std::nullopt, false,
                                    close_panel_then(view, program.show_home)));

  // A request already made keeps the row in place even when can_start_recording says no, because
  // the same row is then the way to withdraw it.
  const bool offer_record = call.recording_requested || call::can_start_recording(call);
  // Offered when nobody is transcribing, no start is pending, and the user is connected and
  // present in this call. While a start is pending, captions_card takes over and can show its
  // progress.
  const bool offer_transcript = !call.transcriber && !call.transcript_starting &&
                                call.leg == call::Leg::Connected && !call.away;
  // One separator serves both rows, and it is left out when neither follows, so the menu does not
  // end in a bare line.
  if (offer_record || offer_transcript) root.child(separator());
  if (offer_record) {
    // Without a host the recording is audio only. The click captures this value, so it starts the
    // kind of recording that the row announced even if the setting changes in between.
    const bool screen = call.host && call.host->recording_settings(app).screen_first;
    root.child(ui::panel_menu_row(
        "record", ui::Icon::CircleDot,
        call.recording_requested ? "Starting the recording" : "Record",
        call.recording_requested
            ? std::nullopt
            : std::optional<std::string>(screen ? "Audio and screen" : "Audio"),
        false, close_panel_then(view, update_call(view.call, [screen](Call& c, auto& cx) {
                                  // Checked again at the click, because the request may have been
                                  // made or ended since the row was drawn. The current state
                                  // decides between stopping and starting, not the label.
                                  if (c.recording_requested) {
                                    call::stop_call_recording(c, cx);
                                  } else {
                                    call::start_call_recording(c, screen, cx);
                                  }
                                }))));
  }
  if (offer_transcript) {
    // This row does not go through close_panel_then: it replaces the menu with the chooser, and
    // closing the panel first would only add a redraw.
    root.child(
        ui::panel_menu_row("transcribe", ui::Icon::Captions, "Transcribe", std::nullopt, true,
                           [set_panel = view.handlers.set_panel](kit::App& a) {
                             if (set_panel)
                               set_panel(a, PanelMode{PanelMode::Kind::TranscribeChooser, {}});
                           }));
  }
  // The name is set only while another call is on hold, and it is read only under this check. The
  // row has its own separator because the two rows above may both be absent.
  if (call.held_room_name) {
    root.child(separator())
        .child(ui::panel_menu_row(
            "leave-waiting", ui::Icon::PhoneDown, fmt::format("Leave {}", *call.held_room_name),
            std::string("On hold"), false, close_panel_then(view, program.leave_held_call)));
  }
  return root;
}

// Draws one tile for each of the summary's others. A tile takes clicks only in follow mode and
// only for a member with a camera; the click passes that member to layout_widget.
kit::Element people_panel(const WidgetView& view, const WidgetSummary& summary, kit::App& app) {
  const Call& call = app.read(view.call);
  // Without a host the setting counts as off. The size given to follow_mode is that of all
  // call.members, not just of the people listed in this panel.
  const bool bubble_each = call.host ? call.host->call_settings(app).bubble_each : false;
  const bool follow = follow_mode(call.members.size(), bubble_each);

  auto grid =
      kit::div().flex().flex_row().flex_wrap().gap_x(sizes::kSpace2xs).gap_y(sizes::kSpaceSm);
  for (std::size_t i = 0; i < summary.others.size(); ++i) {
    const kit::Entity<Member>& handle = summary.others[i];
    const Member& member = app.read(handle);
    const bool clickable = follow && member.camera.has_value();
    // Only a clickable tile can be dimmed, so a member whose bubble is hidden but who has no
    // camera keeps full opacity. A null set means that nothing is hidden.
    const bool dimmed = clickable && view.hidden_bubbles != nullptr &&
                        view.hidden_bubbles->contains(member.identity);

    auto face = kit::div().relative().size(kPersonFace).child(ui::avatar(member.name, kPersonFace));
    // Away comes before hidden, and the two fades are not combined: a member who is both gets 0.4.
    if (member.away) {
      face.opacity(0.4f);
    } else if (dimmed) {
      face.opacity(0.5f);
    }
    // There is room for one badge, and away wins: a member who is away and muted shows just the
    // away badge.
    if (member.away) {
      face.child(ui::away_badge());
    } else if (member.muted) {
      face.child(ui::muted_badge());
    }
    auto tile = kit::div()
                    .id(kit::ElementId("person", i))
                    .w(kPersonTile)
                    .flex()
                    .flex_col()
                    .items_center()
                    .gap(sizes::kSpace2xs)
                    .child(std::move(face))
                    .child(ui::style_text_preset(kit::div()
                                                     .max_w(kPersonTile)
                                                     .text_size(sizes::kText4xs)
                                                     // A 52-high tile: 34 + 4 + 14.
                                                     .line_height(kPersonLabelLine)
                                                     .text_color(palette::kTextMuted)
                                                     .child(kit::text(member_label(member)))));
    if (clickable) {
      // The listener copies the entity handle and the handler, not `member`, which is a reference
      // good for this render only. A dimmed tile still takes clicks.
      tile.cursor_pointer().on_click([layout = view.handlers.layout_widget, handle](
                                         const kit::ClickEvent&, kit::Window& window, kit::App& a) {
        if (layout) layout(a, window, handle);
      });
    }
    grid.child(std::move(tile));
  }
  // Padding 11, not 12: inside the 252 card and its border, four tiles of 54 with their gaps
  // take 228, and the card's height has room for a row of four.
  return kit::div()
      .px(kPeoplePadX)
      .flex()
      .flex_col()
      .child(kit::div()
                 .h(kTextLineHeight)
                 .text_size(sizes::kText3xs)
                 .font_weight(600)
                 .text_color(palette::kTextMuted)
                 .child(kit::text(fmt::format("Muted or quiet · {}", summary.others.size()))))
      .child(std::move(grid));
}

// Finds the member by identity and draws a line with the name and status. The identity may belong
// to someone who is no longer in the call, so a failed search has to be handled.
kit::Element member_card(const WidgetView& view, const WidgetSummary& summary,
                         const std::string& identity, kit::App& app) {
  const Call& call = app.read(view.call);
  const Member* member = nullptr;
  // The user's own Member is held in call.me, so it is compared first and the list is searched
  // only when it does not match.
  if (app.read(call.me).identity == identity) {
    member = &app.read(call.me);
  } else {
    for (const auto& handle : call.members) {
      if (app.read(handle).identity == identity) {
        member = &app.read(handle);
        break;
      }
    }
  }
  // Nobody has this identity now, so the card is an empty element.
  if (member == nullptr) return kit::div();

  // Sharing is taken from the summary's list of sharer identities; the other facts come from the
  // Member itself.
  const bool sharing =
      std::find(summary.sharers.begin(), summary.sharers.end(), identity) != summary.sharers.end();
  const std::string status = member_status_text({.is_local = member->is_self,
                                                 .muted = member->muted,
                                                 .away = member->away,
                                                 .sharing = sharing,
                                                 .speaking = member->speaking,
                                                 .last_active = member->last_active},
                                                app.executor().now());
  // Unlike the tiles of the People panel, the card gives the member's full name.
  return name_then_detail(kit::div()
                              .h(kTextLineHeight)
                              .px(sizes::kSpaceLg)
                              .flex()
                              .flex_row()
                              .justify_center()
                              .gap(sizes::kSpace2xs)
                              .overflow_hidden()
                              .text_size(sizes::kTextXs)
                              .text_color(palette::kTextMuted),
                          member->is_self ? std::string("You") : member->name,
                          fmt::format("· {}", status));
}

}  // namespace orvix_desktop::widget
