/*
 * Builds the call window's top bar anew on each render from the Call, its members, the window's
 * width and the current time. render_call_prompts appends the pieces from left to right, each
 * under its own condition, so several prompts can stand side by side. The hint is the one piece
 * that is measured first: it goes into the bar if it fits there and otherwise into a strip below.
 * Clicks leave by two routes: on_call updates the Call through a weak handle, while on_app and the
 * Invite handler run a hook of the view.
 */
#include "apps/desktop/src/windows/call_window/prompts.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/call_texts.h"
#include "apps/desktop/src/state/call/poke_invitations.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/face_pile.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"
#include "platform/kit/text/text_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::call_window {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using Click = kit::MouseListener<kit::ClickEvent>;

// Drops the fraction, so 61.9 seconds count as 61. The early return covers a start at or after
// `now`: a negative difference cast to the unsigned result would become a huge number.
std::uint64_t whole_seconds_since(call::Instant since, call::Instant now) {
  if (now <= since) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

// Runs `fn` in an update of the call, if it still lives.
template <class F>
Click on_call(const kit::Entity<call::Call>& call, F fn) {
  // The handler holds the call weakly, so a button still on screen doesn't prolong its life. The
  // notify after `fn` makes the call's observers see the change, so the commands passed in need
  // not be followed by their own notify here.
  return [weak = call.downgrade(), fn](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update_weak(weak, [&](call::Call& c, kit::Context<call::Call>& cx) {
      fn(c, cx);
      cx.notify();
    });
  };
}

Click on_app(std::function<void(kit::App&)> hook) {
  return [hook = std::move(hook)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    // A hook may be left unset; the click then does nothing, where calling an empty std::function
    // would throw.
    if (hook) hook(app);
  };
}

kit::Element grey_pill(std::string text) {
  return ui::prompt_card(std::move(text), palette::kTextMuted, palette::kSurface);
}
// Full text colour for the questions that wait for an answer; grey_pill is for lines that only
// inform.
kit::Element light_pill(std::string text) {
  return ui::prompt_card(std::move(text), palette::kText, palette::kSurface);
}

constexpr float kHintTextSize = sizes::kText3xs;
constexpr int kHintWeight = 600;
constexpr float kHintPadX = 9;
constexpr float kHintPadY = 3;      // in the bar
constexpr float kStripPadY = 5;     // across the window under the bar
constexpr float kButtonIcon = 13;   // the icon ui::button draws
constexpr float kWideBarLeft = 88;  // room for the window's own buttons at the bar's left
constexpr float kTitleText = 13.5f;
constexpr float kRecordingDot = 7;
constexpr float kHeldPillMaxWidth = 260;
// hint_width_in_bar counts the faces with plain numbers, not with these two constants, so a change
// to either has to be carried over to its sum.
constexpr float kBarFace = 20;
constexpr std::size_t kBarFaces = 5;

// Used for measuring only. Size and weight must stay the same as in with_hint_face, or the lines
// counted here would differ from the lines drawn.
kit::TextStyle hint_text_style() {
  kit::TextStyle style;
  style.size = kHintTextSize;
  style.weight = kHintWeight;
  return style;
}

// The hint's pill face and text on `box`, which places it.
kit::Element with_hint_face(kit::Element box, std::string text, kit::Color ink, kit::Color face) {
  // Vertical padding, margins and width limits are left to the caller, as the bar and the strip
  // differ in exactly these.
  return std::move(box)
      .px(kHintPadX)
      .rounded(sizes::kRadiusXl)
      .text_size(kHintTextSize)
      .font_weight(kHintWeight)
      .bg(face)
      .text_color(ink)
      .child(kit::text(std::move(text)));
}

// The hint line in the bar: it gives way to the bar's other pieces by wrapping onto a second
// line, never by cutting its words, and keeps the width at which it takes two lines at most
// (`least`, hint_width_in_bar).
kit::Element hint_pill(std::string text, kit::Color ink, kit::Color face, float least) {
  return with_hint_face(
      kit::div().id("hint").min_w(least).max_w(kMaxHintWidth).flex_shrink().py(kHintPadY),
      std::move(text), ink, face);
}

// A hint too long for the bar: the same pill across the window under the bar, as many lines as
// it takes.
kit::Element hint_strip(std::string text, kit::Color ink, kit::Color face) {
  return with_hint_face(
      kit::div().id("hint").flex_none().mx(sizes::kSpaceLg).mb(sizes::kSpaceXs).py(kStripPadY),
      std::move(text), ink, face);
}

// Invite in the narrow bar: the button's face and icon, square, without its label.
kit::Element invite_icon_button() {
  auto button = ui::button("invite", "", ui::Icon::UserPlus, ui::ButtonStyle::Secondary, false);
  // Removes the last child, which has to be the label: if the button's icon came last, the icon
  // would go instead.
  button.child_elements().pop_back();
  // Half of what the icon leaves of the button's height goes on each side, which makes the width
  // equal to the height.
  return std::move(button).px((sizes::kButtonHeight - kButtonIcon) / 2).justify_center();
}

}  // namespace

// The narrow sum is 240, so a window of 560 leaves 320 and the limit of 420 is reached at 660. The
// wide sum is 472: a window of 760 leaves 288 and the limit is reached at 892. The width therefore
// falls from 420 to 288 where the faces and the labelled Invite come in at 760. A piece added to
// the bar's fixed parts must be added here too.
float hint_width_in_bar(float window_width) {
  // Insets, the title, the gaps beside the hint, the spacer and the rest, the faces (24 px and
  // five more overlapping by 10), Home and Invite (80 with its label, 28 as its icon).
  const float beside = window_width < kNarrowBarBelow
                           ? 12 + 12 + kMinTitleWidth + 4 * 10 + 28 + 28
                           : kWideBarLeft + 12 + kMinTitleWidth + 5 * 10 + (24 + 5 * 14) + 28 + 80;
  return std::clamp(window_width - beside, kMinHintWidth, kMaxHintWidth);
}

// `width` is the whole pill; the text gets 18 less for the padding on both sides, so a pill of 320
// wraps its text at 302.
bool hint_fits_bar(kit::TextSystem& text_system, const std::string& text, float width) {
  return text_system.lines(text, hint_text_style(), width - 2 * kHintPadX).size() <=
         kHintLinesInBar;
}

// The order of the child calls is the order on screen: title, running states, hint, prompts,
// share, then the spacer with faces, Home and Invite behind it.
kit::Element render_call_prompts(Regular& view, kit::Window& window, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const bool narrow = window.viewport_size().width < kNarrowBarBelow;
  const call::Call& call = app.read(view.call);
  // Read once, so that the call's timer, the recording's time and the hint all refer to the same
  // instant.
  const call::Instant now = app.executor().now();

  // The user comes first, then the members in the call's order; the face pile gets the names in
  // this order.
  std::vector<std::string> names{app.read(call.me).name};
  for (const auto& member : call.members) names.push_back(app.read(member).name);

  // The room's name gives way down to a short width (a long name ends in an ellipsis); the
  // timer keeps its width.
  auto title = kit::div()
                   .id("call-title")
                   .flex()
                   .items_center()
                   .gap(sizes::kSpaceSm)
                   .min_w(kMinTitleWidth)
                   .flex_shrink()
                   .child(ui::style_text_preset(kit::div()
                                                    .min_w(0)
                                                    .text_size(kTitleText)
                                                    .font_weight(600)
                                                    .child(kit::text(call.room_name))));
  // Until the call has a start time the title stands without a timer.
  if (call.started_at) {
    title.child(
        kit::div()
            .id("call-timer")
            .flex_none()
            .text_color(palette::kTextMuted)
            .child(kit::text(call::format_duration(whole_seconds_since(*call.started_at, now)))));
  }
  auto bar = kit::div()
                 .h(call_window::kPromptBarHeight)
                 .flex_none()
                 .flex()
                 .items_center()
                 .gap(sizes::kSpaceMd)
                 .pl(narrow ? sizes::kSpaceLg : kWideBarLeft)
                 .pr(sizes::kSpaceLg)
                 .child(std::move(title));

  if (call.recording) {
    // The recording counts as made here exactly when it has a path; recording_text words the pill
    // accordingly.
    const bool here = call.recording->path.has_value();
    auto pill = ui::prompt_card_body(
        call::recording_text(call.recording->name, here,
                             whole_seconds_since(call.recording->started, now)),
        palette::kRecording, palette::recording_pill());
    // The body already holds its text, so the dot is inserted at the front to stand before it.
    pill.child_elements().insert(
        pill.child_elements().begin(),
        kit::div().size(kRecordingDot).rounded_full().bg(palette::kRecording).flex_none());
    bar.child(std::move(pill));
  }
  // No text for the current transcript state means no pill.
  if (auto text = call::transcript_text(call::transcript_state(call))) {
    auto pill = grey_pill(std::move(*text));
    pill.child_elements().insert(pill.child_elements().begin(),
                                 ui::icon(ui::Icon::Captions, sizes::kIconXs, palette::kTextMuted));
    bar.child(std::move(pill));
  }
  // A call without a host counts as hold-to-talk off.
  const bool hold_to_talk = call.host ? call.host->call_settings(app).hold_to_talk : false;
  const std::optional<call::Notice> hint = call::mute_hint_text(call, hold_to_talk, now);
  std::optional<kit::Element> strip;
  if (hint) {
    const kit::Color ink = hint->alert ? palette::kAlertText : palette::kTextMuted;
    const kit::Color face =
        hint->alert ? kit::from_hsla(palette::notice_pill()) : palette::kSurface;
    kit::TextSystem& texts = window.text_system();
    const float width = hint_width_in_bar(window.viewport_size().width);
    // Measured with the width the bar can spare, not the width the hint ends up with, so the
    // choice between bar and strip depends on the window and the text alone, not on which prompts
    // are open.
    if (hint_fits_bar(texts, hint->text, width)) {
      // A short hint keeps its own width.
      const float natural =
          texts.measure(hint->text, hint_text_style(), std::nullopt).width + 2 * kHintPadX;
      // The least width is the smaller of the text's own and the reserved one. At a reserved 320,
      // a text measuring 150.3 gives 168.3 with padding, rounded up to 169 so that a lost fraction
      // can't force a wrap; one measuring 500 gives 320 and wraps.
      bar.child(hint_pill(hint->text, ink, face, std::min(width, std::ceil(natural))));
    } else {
      strip = hint_strip(hint->text, ink, face);
    }
  }
  // This prompt, the poke and the held call are tested independently, so one doesn't hide another.
  if (call.transcript_ask) {
    const auto texts = call::request_texts(call.transcript_ask->name,
                                           static_cast<std::uint8_t>(call.transcript_ask->kind));
    bar.child(light_pill(texts.text))
        .child(ui::button("prompt-yes", texts.accept, ui::Icon::Captions, ui::ButtonStyle::Primary,
                          true)
                   .on_click(on_call(view.call,
                                     [](call::Call& c, kit::Context<call::Call>& cx) {
                                       call::accept_transcript_ask(c, cx);
                                     })))
        .child(ui::button("prompt-no", "Not now", std::nullopt, ui::ButtonStyle::Secondary, true)
                   .on_click(on_call(view.call, [](call::Call& c, kit::Context<call::Call>& cx) {
                     call::decline_transcript_ask(c, cx);
                   })));
  }
  if (call.poke) {
    const auto texts = call::poke_texts(call.poke->from, call.poke->room_name, call.poke->back);
    bar.child(light_pill(texts.text))
        .child(
            ui::button("poke-yes", texts.accept, ui::Icon::BellRing, ui::ButtonStyle::Primary, true)
                .on_click(on_call(
                    view.call,
                    [](call::Call& c, kit::Context<call::Call>& cx) { call::accept_poke(c, cx); })))
        .child(ui::button("poke-no", "Not now", std::nullopt, ui::ButtonStyle::Secondary, true)
                   .on_click(on_call(view.call, [](call::Call& c, kit::Context<call::Call>& cx) {
                     call::decline_poke(c, cx);
                   })));
  }
  if (call.held_room_name) {
    // A long room name is cut at the pill's maximum width, which leaves room for the button after
    // it.
    bar.child(grey_pill(call::hold_text(*call.held_room_name)).max_w(kHeldPillMaxWidth).truncate())
        .child(ui::with_tooltip(
            ui::button("leave-waiting", "Leave it", std::nullopt, ui::ButtonStyle::Secondary, true)
                .on_click(on_app(view.hooks.leave_held_call)),
            "Leave the call on hold. Otherwise you go back to it when you leave this one"));
  }
  // Tests the hint itself, not where it was placed, so the button stands in the bar even when the
  // text went to the strip.
  if (hint && std::holds_alternative<call::OpenSettings>(hint->action)) {
    bar.child(ui::button("notice-settings", "Settings", ui::Icon::Settings,
                         ui::ButtonStyle::Secondary, true)
                  .on_click(on_app(view.hooks.open_settings)));
  }
  if (call.my_share) {
    bar.child(
        ui::prompt_card_body(fmt::format("You're sharing · {}",
                                         call::share_text(call.my_share->fps, call.my_share->kind)),
                             palette::kBlue, palette::sharing_pill()));
  }
  // Takes up the free width and so pushes all that follows to the right edge.
  bar.child(kit::div().flex_1());
  if (!narrow) bar.child(ui::face_pile(names, kBarFace, kBarFaces, palette::kStageRing));
  // Hook and room are copied into the handler, which runs after this render; a click opens access
  // for the room the call had when the bar was built.
  auto on_invite = [hook = view.hooks.open_room_access, room = call.room](
                       const kit::ClickEvent&, kit::Window&, kit::App& app) {
    if (hook) hook(app, room);
  };
  bar.child(ui::with_tooltip(ui::icon_button("home", ui::Icon::House, sizes::kIconButton)
                                 .on_click(on_app(view.hooks.show_home)),
                             "Home: your rooms and history"))
      .child(ui::with_tooltip((narrow ? invite_icon_button()
                                      : ui::button("invite", "Invite", ui::Icon::UserPlus,
                                                   ui::ButtonStyle::Secondary, false))
                                  .on_click(std::move(on_invite)),
                              "Invitations and room access"));
  // The column is added only for a strip; otherwise the bar is returned as it is, with its fixed
  // height.
  if (!strip) return bar;
  return kit::div().flex_none().flex_col().child(std::move(bar)).child(std::move(*strip));
}

}  // namespace orvix_desktop::call_window
