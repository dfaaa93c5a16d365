/*
 * Draws the content of one widget bubble and connects its gestures to the handlers in BubbleInput.
 * render_bubble makes a root that takes hover, press, wheel and pinch, then fills it with the
 * preview of the own screen, a member's face or a plain background. For a face, one corner radius
 * is worked out from the size and shared by the picture, the speaking ring and the hide button, so
 * that they follow the same curve. Stopping the share updates the Call directly, while hiding goes
 * through the dismiss handler.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_content.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_texts.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/tile_parts.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_gestures.h"
#include "apps/desktop/src/windows/widget/panel/panel_contents.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {

using call::Call;
using call::Member;
namespace palette = ui::palette;
namespace sizes = ui::sizes;

// The hide button's side, used both to draw it and to centre it in hide_button_position.
constexpr float kHideSide = 24;
constexpr float kSharingDot = 7;
constexpr float kStopPadX = 9;
constexpr float kSpeakingRingWidth = 2.5f;
constexpr float kNamePillHeight = 18;
constexpr float kNamePillPadX = 7;
constexpr float kNamePillGap = 3;
constexpr float kNamePillIcon = 9;
// Below this height the name pill does not fit under the face.
constexpr float kNameRowMinHeight = 76;

// A pill laid along the top of the own screen's preview, on `face`; the caller puts it at a
// side.
kit::Element preview_pill(kit::Color face) {
  return kit::div()
      .absolute()
      .top(sizes::kSpaceSm)
      .h(sizes::kPillHeight)
      .flex()
      .flex_row()
      .items_center()
      .rounded(sizes::kRadiusMd)
      .bg(face)
      .text_size(sizes::kText3xs);
}

kit::Element own_screen(const BubbleInput& input, const Call& call, kit::App& app) {
  auto preview = kit::div().size_full().relative().bg(palette::kBlack);
  // Without a frame the black background stays, with the pills still on it. Contain shows the
  // whole screen, with bars where the shapes differ, whereas a face uses Cover and is cropped to
  // fill.
  if (auto frame = call::shown_frame(app.read(call.me).screen)) {
    preview.child(ui::build_tile_canvas(std::move(*frame), 0, video::ImageFit::Contain));
  }
  // my_share is empty until the share runs, so its rate and kind can be read just in the first
  // case.
  const std::string status =
      call.my_share
          ? fmt::format("Sharing · {}", call::share_text(call.my_share->fps, call.my_share->kind))
          : std::string("Starting to share…");
  preview.child(preview_pill(palette::kBubblePill)
                    .left(sizes::kSpaceSm)
                    .px(sizes::kSpaceSm)
                    .gap(sizes::kSpaceXs)
                    .font_weight(600)
                    .child(kit::div().size(kSharingDot).rounded_full().bg(palette::kBlue))
                    .child(kit::text(status)));
  // The pill takes the mouse press itself, since a press that reached the root would run the
  // bubble's own press or size toggle.
  preview.child(preview_pill(palette::kRed)
                    .id("stop-share")
                    .right(sizes::kSpaceSm)
                    .px(kStopPadX)
                    .font_weight(700)
                    .cursor_pointer()
                    .hover(kit::StyleRefinement().with_opacity(0.88f))
                    .on_mouse_down(kit::MouseButton::Left, stop_press())
                    .on_click(on_click_run(update_call(
                        input.call,
                        [](Call& c, kit::Context<Call>& cx) { call::toggle_screen_share(c, cx); })))
                    .child(kit::text("Stop")));
  return preview;
}

kit::Element face(const Member& member, float w, float h, float r) {
  // The gradient fills the box in both cases and shows behind the avatar when there is no camera
  // frame.
  auto box = kit::div().size_full().relative().bg_gradient(ui::avatar_gradient(member.name));
  if (auto frame = call::shown_frame(member.camera)) {
    box.child(ui::build_tile_canvas(std::move(*frame), r, video::ImageFit::Cover));
  } else {
    // The avatar is half the bubble's height, rounded to whole pixels: 90 at a height of 180.
    box.child(kit::div().size_full().flex().items_center().justify_center().child(
        ui::avatar(member.name, std::round(h * 0.5f))));
  }
  // Muting wins over speaking, so a muted member gets no ring even while the speaking flag is set.
  if (member.speaking && !member.muted) {
    box.child(ui::ring_overlay(r, kSpeakingRingWidth, palette::kGreen));
  }
  if (h >= kNameRowMinHeight) {
    auto pill = kit::div()
                    .h(kNamePillHeight)
                    .px(kNamePillPadX)
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(kNamePillGap)
                    .rounded(sizes::kRadiusLg)
                    .bg(palette::kBubblePill)
                    .text_size(sizes::kText4xs)
                    .font_weight(600);
    if (member.muted) pill.child(ui::icon(ui::Icon::MicOff, kNamePillIcon, palette::kAlertText));
    pill.child(kit::text(member.is_self ? std::string("You")
                                        : std::string(call::first_word(member.name))));
    // The row spans the full width and centres the pill, so the pill's own width need not be
    // known. Its distance from the bottom grows with the bubble: 6 at a height of 76, 14 at 180.
    box.child(kit::div()
                  .absolute()
                  .left(0)
                  .bottom(std::round(h * 0.08f))
                  .w(w)
                  .flex()
                  .flex_row()
                  .justify_center()
                  .child(std::move(pill)));
  }
  return box;
}

kit::Element hide_button(const BubbleInput& input, float w, float r) {
  const kit::Point at = hide_button_position(w, r);
  return kit::div()
      .id("dismiss")
      .absolute()
      .left(at.x)
      .top(at.y)
      .size(kHideSide)
      .rounded_full()
      .bg(palette::kBubbleHide)
      .border(sizes::kHairline, palette::kBubbleBorder)
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .hover(kit::StyleRefinement().bg(palette::kBubbleHideHovered))
      .on_mouse_down(kit::MouseButton::Left, stop_press())
      .on_click(on_click_run(input.handlers.dismiss))
      .child(ui::icon(ui::Icon::VideoOff, sizes::kIconXs, palette::kWhite));
}

}  // namespace

float bubble_corner_radius(float w, float h) {
  // A bubble about as high as it is wide, or higher, gets half its height; the half pixel absorbs
  // rounding of the sides. A square of 120 gets 60.
  if (h + 0.5f >= w) return h / 2;
  const float t = std::round(h);
  if (t <= 180) return t / 2;
  // Wider bubbles have fully round ends up to a height of 180. From there the radius slides from
  // half the height to 26, which it reaches at 250 and keeps. At 215, halfway, it is 107.5 - 40.75
  // = 66.75, rounded to 67.
  return std::round(t / 2 + (26 - t / 2) * std::min((t - 180) / 70, 1.0f));
}

kit::Point hide_button_position(float w, float r) {
  // The button's centre lies on the diagonal of the top-right corner, 17 inside the curve: 12 for
  // half the button and 5 as a gap. For a square of 120 with r 60, s is about 30.4 and the
  // button's top-left corner lands near (78.4, 17.6). The max holds a radius below 17 at the
  // corner's centre.
  const float s = std::max(r - 12 - 5, 0.0f) * 0.70710677f;
  return {w - r + s - kHideSide / 2, r - s - kHideSide / 2};
}

kit::Element render_bubble(const BubbleInput& input, kit::App& app) {
  const float w = input.size.width;
  const float h = input.size.height;
  const BubbleHandlers& handlers = input.handlers;
  // The closures copy the handlers they need instead of referring to `input`, and an unset handler
  // is skipped.
  auto root =
      kit::div()
          .id("bubble")
          .size_full()
          .relative()
          .text_color(palette::kWhite)
          .on_hover([set = handlers.set_hovered](bool over, kit::Window&, kit::App& a) {
            if (set) set(a, over);
          })
          .on_mouse_down(kit::MouseButton::Left,
                         [press = handlers.press, toggle = handlers.toggle_size](
                             const kit::MouseDownEvent& e, kit::Window& window, kit::App& a) {
                           // The first press of a double click has already run `press` when the
                           // second arrives and toggles the size.
                           if (e.click_count <= 1) {
                             if (press) press(a, window);
                           } else if (toggle) {
                             toggle(a);
                           }
                         })
          .on_scroll_wheel(
              [scale = handlers.scale](const kit::ScrollWheelEvent& e, kit::Window&, kit::App& a) {
                if (scale) scale(a, static_cast<float>(wheel_factor(e.delta.y)));
              })
          .on_pinch([scale = handlers.scale](const kit::PinchEvent& e, kit::Window&, kit::App& a) {
            // `scale` takes a factor, as it does for the wheel: a pinch delta of 0.1 gives 1.1,
            // and 0 leaves the size as it is.
            if (scale) scale(a, 1 + e.delta);
          });

  const Call& call = app.read(input.call);
  // The own screen is settled before the member is looked at, so it needs none and gets no hide
  // button.
  if (input.kind.kind == BubbleKind::Kind::OwnScreen) {
    return std::move(root).child(own_screen(input, call, app));
  }
  if (!input.member) return std::move(root).child(kit::div().size_full().bg(palette::kVideoEmpty));
  const float r = bubble_corner_radius(w, h);
  root.child(face(app.read(*input.member), w, h, r));
  // Added after the face so that it lies on top of the picture.
  if (input.hovered) root.child(hide_button(input, w, r));
  return root;
}

}  // namespace orvix_desktop::widget
