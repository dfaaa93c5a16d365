/*
 * Builds the pill's element tree anew from a WidgetView and its summary, keeping no state of its
 * own. `render_capsule_tiles` sizes the box and appends the parts in order along the main axis,
 * and the helpers before it each build one part. Members, screens and the call are read while
 * building. The listeners run later, so they capture copies of handlers, keys and handles instead
 * of references to the view. Changes leave through `view.handlers` or `update_call`, and come back
 * as a new view at a later render.
 */
#include "apps/desktop/src/windows/widget/pill/tiles_pill.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_room_link.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/panel/panel_contents.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {

using call::Call;
using call::Member;
namespace palette = ui::palette;
namespace sizes = ui::sizes;

// `call_widget_size` can't see these constants, yet it gives the pill's length. A change to a size
// or gap along the main axis here needs the matching change there, or the content no longer fits
// the box.
constexpr float kFace = 40;
constexpr float kControl = 38;
constexpr float kPileStep = 9;
constexpr float kPillRadius = 26;  // half the body's thickness
constexpr float kSpeakingRingWidth = 2.5f;
constexpr float kMutedRingWidth = 2;
// The round badges on a face: the hidden-bubble mark at the lower left, the shared screens down
// the right; and the live dot on the captions button.
constexpr float kBadgeSize = 16;
constexpr float kBadgeBorder = 2;
// Negative offsets push a badge past the edge of the face, here by 2 at the left and bottom.
constexpr float kHiddenMarkOffset = -2;
constexpr float kHiddenMarkIcon = 8;
constexpr float kShareBadgeOffset = -4;
// One 16 high badge plus a gap of 2.
constexpr float kShareBadgeStep = 18;
constexpr float kShareBadgeIcon = 10;
constexpr float kCaptionsLiveDot = 9;
constexpr float kLiveDotInset = 1;
// The pile of other faces with its "+N" count.
constexpr float kStackThickness = 44;
constexpr float kStackEnd = 9;
constexpr float kCountHeight = 16;
// The count has a fixed extent along the main axis, this width when lying and `kCountHeight` when
// standing, so "+3" and "+12" take the same length.
constexpr float kCountWidth = 26;
constexpr float kDividerLength = 24;
// The mic's ring stays this long after the user was heard while muted.
constexpr auto kMutedSpeechRing = std::chrono::milliseconds(2800);

// Whether the click opens or closes is settled at render time: `open` is captured, not read again
// at the click. The listener of a render that showed the panel closes it, and that of any other
// render opens `kind`, replacing another panel if one was open.
kit::MouseListener<kit::ClickEvent> toggle_panel(const WidgetView& view, PanelMode::Kind kind) {
  const bool open = view.open_panel && view.open_panel->kind == kind;
  return on_click_run([set_panel = view.handlers.set_panel, kind, open](kit::App& app) {
    // Handlers may be left empty; the click then does nothing.
    if (!set_panel) return;
    if (open) {
      set_panel(app, std::nullopt);
    } else {
      set_panel(app, PanelMode{kind, {}});
    }
  });
}

// Compares the kind only, so the identity inside a panel mode plays no part.
bool is_open(const WidgetView& view, PanelMode::Kind kind) {
  return view.open_panel && view.open_panel->kind == kind;
}

// The check replaces the plus for as long as `link_copied_at` is set. Nothing here clears it, so
// the icon returns to the plus only with a change of the call's state.
kit::Element seat(const WidgetView& view, const Call& call) {
  return kit::div()
      .id("seat")
      .flex_none()
      .size(kFace)
      .rounded_full()
      .border(sizes::kHairline, palette::kTileBorder)
      .border_dashed()
      .hover(kit::StyleRefinement().border(palette::kTileBorderHovered))
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .on_mouse_down(kit::MouseButton::Left, stop_press())
      .on_click(on_click_run(update_call(
          view.call, [](Call& c, kit::Context<Call>& cx) { call::copy_call_link(c, cx); })))
      .child(ui::icon(call.link_copied_at ? ui::Icon::Check : ui::Icon::Plus, sizes::kIconMd,
                      palette::kTextMuted));
}

// One member's tile, layered from back to front: avatar, speaking ring, state badge, hidden mark,
// share badges. The element id comes from the slot index `i`, so it belongs to the position and
// not to the member who fills it. `i` must be below `summary.faces.size()`.
kit::Element face(const WidgetView& view, const WidgetSummary& summary, std::size_t i,
                  kit::App& app) {
  const kit::Entity<Member>& handle = summary.faces[i];
  const Member& member = app.read(handle);
  const bool own = member.is_self;
  // Another member without a camera has no bubble to toggle, so that tile gets no press, move or
  // click listener and no pointer cursor. The hover listener is attached either way, so the
  // member's card can still open.
  const bool clickable = own || member.camera.has_value();
  const WidgetHandlers& handlers = view.handlers;

  auto avatar = ui::avatar(member.name, kFace);
  // Only the avatar is dimmed, not the tile, so the badges added later keep their full strength.
  if (member.away) avatar.opacity(0.4f);
  auto tile = kit::div()
                  .id(kit::ElementId("face", i))
                  .flex_none()
                  .relative()
                  .size(kFace)
                  .on_hover([hover = handlers.hover_face, identity = member.identity](
                                bool entered, kit::Window&, kit::App& a) {
                    if (hover) hover(a, identity, entered);
                  })
                  .child(std::move(avatar));
  // A `speaking` flag that is still set while the member is muted or away draws no ring.
  if (member.speaking && !member.muted && !member.away) {
    tile.child(ui::ring_overlay(kFace / 2, kSpeakingRingWidth, palette::kGreen));
  }
  // Away wins over muted: a member who is both gets the away badge alone, so the two never
  // overlap.
  if (member.away) {
    tile.child(ui::away_badge());
  } else if (member.muted) {
    tile.child(ui::muted_badge());
  }
  // `hidden_bubbles` is a pointer that may be null, which counts as nothing hidden. The camera
  // check drops the mark for an identity that is still in the set after its camera went off.
  if (!own && member.camera && view.hidden_bubbles != nullptr &&
      view.hidden_bubbles->contains(member.identity)) {
    tile.child(kit::div()
                   .absolute()
                   .left(kHiddenMarkOffset)
                   .bottom(kHiddenMarkOffset)
                   .size(kBadgeSize)
                   .rounded_full()
                   .bg(palette::hidden_mark())
                   .border(kBadgeBorder, palette::pile_face())
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(ui::icon(ui::Icon::VideoOff, kHiddenMarkIcon, palette::kText)));
  }
  // One badge per screen the member shares, each for its own screen, stacked down the right.
  if (!own) {
    // Tops run -4, 14, 32 for the first three screens. `top` advances only for a screen that
    // matches, so other members' screens leave no gaps.
    float top = kShareBadgeOffset;
    // Inside this loop `handle` is the screen's and hides the member's; the click listener after
    // the loop captures the member's again.
    for (const kit::Entity<call::Screen>& handle : app.read(view.call).screens) {
      const call::Screen& screen = app.read(handle);
      if (screen.identity != member.identity) continue;
      // Identity and track together form the id, so two screens shared by the same member stay
      // separate elements.
      tile.child(kit::div()
                     .id(fmt::format("share-{}/{}", screen.identity, screen.track))
                     .absolute()
                     .top(top)
                     .right(kShareBadgeOffset)
                     .size(kBadgeSize)
                     .rounded_full()
                     .bg(palette::pill_highlight())
                     .flex()
                     .items_center()
                     .justify_center()
                     .cursor_pointer()
                     .on_mouse_down(kit::MouseButton::Left, stop_press())
                     .on_click(on_click_run(
                         [badge = handlers.click_share_badge,
                          key = call::ScreenKey{screen.identity, screen.track}](kit::App& a) {
                           if (badge) badge(a, key);
                         }))
                     .child(ui::icon(ui::Icon::MonitorUp, kShareBadgeIcon, palette::kWhite)));
      top += kShareBadgeStep;
    }
  }
  // The click carries the member's handle instead of the slot index, so it still means this member
  // if the faces have shifted by the time it runs. Press and move pass the raw event on, because
  // the drag decision needs the pointer's position and button.
  if (clickable) {
    tile.cursor_pointer()
        .on_mouse_down(kit::MouseButton::Left,
                       [press = handlers.press_face](const kit::MouseDownEvent& e, kit::Window& w,
                                                     kit::App& a) {
                         if (press) press(e, w, a);
                       })
        .on_mouse_move([move = handlers.move_pressed_face](const kit::MouseMoveEvent& e,
                                                           kit::Window& w, kit::App& a) {
          if (move) move(e, w, a);
        })
        .on_click([click = handlers.click_face, handle](const kit::ClickEvent&, kit::Window& w,
                                                        kit::App& a) {
          if (click) click(a, w, handle);
        });
  }
  return tile;
}

// The opacity goes on the avatar while the round backing stays solid. Without that backing, the
// faces further back in the pile would show through the dimmed ones in front.
kit::Element pile_face(std::string_view name, float opacity) {
  auto avatar = ui::avatar(name, kFace);
  avatar.opacity(opacity);
  return kit::div()
      .absolute()
      .size(kFace)
      .rounded_full()
      .bg(palette::pile_face())
      .child(std::move(avatar));
}

// Needs at least one entry in `summary.others`: with none, `n - 1` would wrap around and
// `others[0]` would be out of range. The caller checks this. `k` is the number of faces drawn
// behind the front one, at most two. One member gives k = 0 and a spread of 40, two give 1 and 49,
// three or more give 2 and 58.
kit::Element stack(const WidgetView& view, const WidgetSummary& summary, kit::App& app) {
  const bool vertical = view.vertical;
  const std::size_t n = summary.others.size();
  const std::size_t k = std::min<std::size_t>(n - 1, 2);
  const float spread = kFace + kPileStep * static_cast<float>(k);

  auto pile = kit::div().flex_none().relative();
  if (vertical) {
    pile.w(kFace).h(spread);
  } else {
    pile.w(spread).h(kFace);
  }
  // Goes from the farthest face to the nearest, so each is painted over the one behind it. For k =
  // 2 that is offset 18 at opacity 0.3, then offset 9 at 0.45. Stopping at 1 keeps the unsigned
  // index from wrapping, and k = 0 skips the loop.
  for (std::size_t j = k; j >= 1; --j) {
    const float step = kPileStep * static_cast<float>(j);
    auto back = pile_face(app.read(summary.others[j]).name, j == 1 ? 0.45f : 0.3f);
    if (vertical) {
      back.left(0).top(step);
    } else {
      back.left(step).top(0);
    }
    pile.child(std::move(back));
  }
  // Added last so that it lies on top. It is the only face of the pile that shows a badge, with
  // away again taking precedence over muted.
  const Member& front_member = app.read(summary.others[0]);
  auto front = pile_face(front_member.name, 0.7f);
  front.top(0).left(0);
  if (front_member.muted && !front_member.away) front.child(ui::muted_badge());
  if (front_member.away) front.child(ui::away_badge());
  pile.child(std::move(front));

  auto box =
      kit::div()
          .id("stack")
          .flex_none()
          .flex()
          .items_center()
          .rounded(kStackThickness / 2)
          .bg(is_open(view, PanelMode::Kind::People) ? palette::kPillHover : palette::kPillButton)
          .hover(kit::StyleRefinement().bg(palette::kPillHover))
          .cursor_pointer()
          .on_mouse_down(kit::MouseButton::Left, stop_press())
          .on_click(toggle_panel(view, PanelMode::Kind::People));
  // Only the cross axis gets a fixed size. Along the main axis the box grows with the pile, the
  // count and the padding.
  if (vertical) {
    box.w(kStackThickness)
        .pt(sizes::kSpace3xs)
        .pb(sizes::kSpaceSm)
        .mt(sizes::kSpaceXs)
        .flex_col()
        .gap(sizes::kSpace2xs);
  } else {
    box.h(kStackThickness)
        .pl(sizes::kSpace3xs)
        .pr(kStackEnd)
        .ml(sizes::kSpaceXs)
        .flex_row()
        .gap(sizes::kSpaceXs);
  }
  box.child(std::move(pile));
  // Counts everybody except the front face, including those drawn behind it: five others show
  // "+4". A single one needs no count.
  if (n > 1) {
    auto count = kit::div().font_weight(600).text_color(palette::pill_grey_text());
    if (vertical) {
      count.h(kCountHeight).text_size(sizes::kTextXs);
    } else {
      count.w(kCountWidth).ml(sizes::kSpace3xs).text_size(sizes::kTextBase);
    }
    box.child(std::move(count).child(kit::text(fmt::format("+{}", n - 1))));
  }
  return box;
}

// The line runs across the main axis, so in a standing pill it is 24 wide and a hairline high. Its
// margins lie along the main axis and add to the pill's length.
kit::Element divider(bool vertical) {
  auto line = kit::div().flex_none().bg(palette::kPillLine);
  if (vertical) return std::move(line).w(kDividerLength).h(sizes::kHairline).my(sizes::kSpace3xs);
  return std::move(line).w(sizes::kHairline).h(kDividerLength).mx(sizes::kSpace3xs);
}

kit::Element controls(const WidgetView& view, const Call& call, kit::App& app) {
  // The age is taken at render time, so the ring disappears with the first render after the 2.8 s,
  // not by a timer here. Turning the microphone on hides it at once, whatever the age.
  const bool muted_speech = !call.mic_on && call.muted_speech_at &&
                            app.executor().now() - *call.muted_speech_at < kMutedSpeechRing;
  // The talk key comes first: while it is held the button is green whatever `mic_on` says. The
  // icon follows `mic_on` alone.
  const ui::RoundStyle mic_style = call.talk_key_held ? ui::RoundStyle::Green
                                   : call.mic_on      ? ui::RoundStyle::Glass
                                                      : ui::RoundStyle::LightRed;
  auto mic = kit::div().relative().flex_none().child(
      ui::round_icon_button("mic", call.mic_on ? ui::Icon::Mic : ui::Icon::MicOff, kControl,
                            mic_style)
          // In the capture phase: the round button keeps the press from the window in its own
          // listener, which would stop it before this one.
          .capture_mouse_down(kit::MouseButton::Left,
                              [press = view.handlers.press_mic](const kit::MouseDownEvent&,
                                                                kit::Window&, kit::App& a) {
                                if (press) press(a);
                              })
          .on_click(on_click_run(view.handlers.click_mic)));
  // Sits on the wrapper around the button, which is why that wrapper is `relative`. The radius is
  // half the control's size, so the ring follows the button's edge.
  if (muted_speech) mic.child(ui::ring_overlay(kControl / 2, kMutedRingWidth, palette::kBlue));

  // The same button starts and stops sharing; icon and colour depend on whether `my_share` holds a
  // value.
  const bool sharing = call.my_share.has_value();
  auto group = kit::div().flex().gap(sizes::kSpaceXs);
  if (view.vertical) group.flex_col();
  return std::move(group)
      .child(ui::round_icon_button("more", ui::Icon::Ellipsis, kControl,
                                   is_open(view, PanelMode::Kind::More) ? ui::RoundStyle::Light
                                                                        : ui::RoundStyle::Glass)
                 .on_click(toggle_panel(view, PanelMode::Kind::More)))
      .child(ui::round_icon_button("share", sharing ? ui::Icon::MonitorOff : ui::Icon::MonitorUp,
                                   kControl, sharing ? ui::RoundStyle::Blue : ui::RoundStyle::Glass)
                 .on_click(on_click_run(update_call(
                     view.call,
                     [](Call& c, kit::Context<Call>& cx) { call::toggle_screen_share(c, cx); }))))
      .child(std::move(mic))
      .child(ui::round_icon_button("leave", ui::Icon::PhoneDown, kControl, ui::RoundStyle::Red)
                 .on_click(on_click_run(update_call(view.call, [](Call& c, kit::Context<Call>& cx) {
                   call::leave_call_clicked(c, cx);
                 }))));
}

}  // namespace

kit::Element render_capsule_tiles(const WidgetView& view, const WidgetSummary& summary,
                                  kit::App& app) {
  const Call& call = app.read(view.call);
  // The length comes from the summary and not from the children added below, so both must agree on
  // which items are present. An item shown on another condition than the summary's would leave the
  // box too short or too long. With `justify_end`, spare room would collect at the start.
  const float length = call_widget_size(pill_items(summary), view.vertical);
  auto pill = kit::div()
                  .id("pill")
                  .flex_none()
                  .flex()
                  .items_center()
                  .justify_end()
                  .gap(sizes::kSpaceXs)
                  .rounded(kPillRadius)
                  .bg(palette::pill_face())
                  .border(sizes::kHairline,
                          view.highlight ? palette::pill_highlight() : palette::kCardBorder);
  if (view.vertical) {
    pill.w(kBodyThickness).h(length).py(sizes::kSpaceXs).flex_col();
  } else {
    pill.w(length).h(kBodyThickness).px(sizes::kSpaceXs).flex_row();
  }
  if (summary.alone) pill.child(seat(view, call));
  for (std::size_t i = 0; i < summary.faces.size(); ++i) pill.child(face(view, summary, i, app));
  // The check is a precondition of `stack`, which reads the first entry without looking.
  if (!summary.others.empty()) pill.child(stack(view, summary, app));
  pill.child(divider(view.vertical));
  if (summary.recording) {
    pill.child(
        ui::round_icon_button("recording", ui::Icon::CircleDot, kControl, ui::RoundStyle::RedTint)
            .on_click(toggle_panel(view, PanelMode::Kind::Recording)));
  }
  // The button depends on the summary, the dot on the call: it appears only while
  // `call.transcriber` is set, so captions can be listed without being marked live.
  if (summary.transcript_on) {
    auto captions = kit::div().relative().flex_none().child(
        ui::round_icon_button("captions", ui::Icon::Captions, kControl,
                              is_open(view, PanelMode::Kind::Captions) ? ui::RoundStyle::Light
                                                                       : ui::RoundStyle::Glass)
            .on_click(toggle_panel(view, PanelMode::Kind::Captions)));
    if (call.transcriber) {
      captions.child(kit::div()
                         .absolute()
                         .top(kLiveDotInset)
                         .right(kLiveDotInset)
                         .size(kCaptionsLiveDot)
                         .rounded_full()
                         .bg(palette::live_dot())
                         .border(kBadgeBorder, palette::pile_face()));
    }
    pill.child(std::move(captions));
  }
  pill.child(controls(view, call, app));
  return pill;
}

}  // namespace orvix_desktop::widget
