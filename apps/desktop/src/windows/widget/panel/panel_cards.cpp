// The widget panel's cards: the recording, a request to transcribe, a poke and the hint line.
#include <algorithm>
#include <variant>

#include "apps/desktop/src/state/call/call_actions.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/call_texts.h"
#include "apps/desktop/src/state/call/poke_invitations.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/panel/panel_contents.h"
#include "apps/desktop/src/windows/widget/panel/panel_frame.h"
#include "apps/desktop/src/windows/widget/panel/panel_texts.h"
#include "platform/kit/app/context.h"
#include "platform/kit/text/text_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {

using call::Call;
namespace palette = ui::palette;
namespace sizes = ui::sizes;

// `hint_text_width` sets 28 units aside when this button is shown, so check that number when
// changing this one.
constexpr float kDismissButton = 20;

// A compact card button whose left press stays on it.
kit::Element card_button(kit::ElementId id, std::string label, std::optional<ui::Icon> icon,
                         ui::ButtonStyle style, std::function<void(kit::App&)> click) {
  // The press listener only blocks the press; the action itself runs on the completed click.
  return ui::button(std::move(id), std::move(label), icon, style, true)
      .on_mouse_down(kit::MouseButton::Left, stop_press())
      .on_click(on_click_run(std::move(click)));
}

// The zero minimum width lets the text shrink inside a flex row instead of pushing its neighbours
// out of the card.
kit::Element one_line(std::string text) {
  return ui::style_text_preset(kit::div().min_w(0).child(kit::text(std::move(text))));
}

// A line of text over a row of two buttons.
kit::Element question(std::string text, kit::Element yes, kit::Element no) {
  // No line count is passed, so the text stays on one line and is cut short when long. The fixed
  // height of 70 for these cards in `panel_card_height` relies on that.
  return heading_over_row(
      std::move(text), palette::kText,
      kit::div().flex().flex_row().gap(sizes::kSpaceXs).child(std::move(yes)).child(std::move(no)));
}

}  // namespace

// A recording with a `path` is treated as the user's own and gets the elapsed time and a Stop
// button. Without one, the card only tells who is recording.
kit::Element recording_card(const WidgetView& view, kit::App& app) {
  const Call& call = app.read(view.call);
  if (!call.recording) return kit::div();
  const call::Recording& recording = *call.recording;
  auto row =
      card_line(kButtonLineHeight)
          .child(kit::div().size(kLiveDot).flex_none().rounded_full().bg(palette::kRecording));
  if (!recording.path) {
    row.child(one_line(others_recording_text(recording.name, recording.screen)));
    return row;
  }
  // The time is worked out at each render, so the shown figure moves on only when the widget
  // renders again.
  const std::uint64_t seconds = whole_seconds_since(recording.started, app.executor().now());
  row.child(ui::style_text_preset(
                kit::div()
                    .min_w(0)
                    .flex()
                    .flex_row()
                    .gap(sizes::kSpace2xs)
                    .child(kit::div()
                               .font_weight(600)
                               .text_color(palette::kText)
                               .child(kit::text("Recording")))
                    .child(kit::text(own_recording_text(recording.screen, seconds)))))
      .child(card_button("stop-recording", "Stop", std::nullopt, ui::ButtonStyle::Secondary,
                         update_call(view.call, [](Call& c, kit::Context<Call>& cx) {
                           call::stop_call_recording(c, cx);
                         })));
  return row;
}

// The answers go through `update_call`, so they act on the call as it stands at the click, not as
// it was when the card was drawn. If the call has gone by then, they do nothing.
kit::Element transcript_ask_card(const WidgetView& view, kit::App& app) {
  const Call& call = app.read(view.call);
  if (!call.transcript_ask) return kit::div();
  // Kept as a local that is not const, so that its strings can be moved into the card below.
  AskTexts texts = transcript_ask_texts(call.transcript_ask->name, call.transcript_ask->kind);
  return question(
      std::move(texts.text),
      card_button(
          "prompt-yes", std::move(texts.accept), ui::Icon::Captions, ui::ButtonStyle::Primary,
          update_call(view.call,
                      [](Call& c, kit::Context<Call>& cx) { call::accept_transcript_ask(c, cx); })),
      card_button("prompt-no", "Not now", std::nullopt, ui::ButtonStyle::Secondary,
                  update_call(view.call, [](Call& c, kit::Context<Call>& cx) {
                    call::decline_transcript_ask(c, cx);
                  })));
}

// Built like the transcription request: one line of text over an accept and a decline button. The
// `back` value is passed on to the wording only; both buttons run the same commands whatever it
// holds.
kit::Element poke_card(const WidgetView& view, kit::App& app) {
  const Call& call = app.read(view.call);
  if (!call.poke) return kit::div();
  auto texts = call::poke_texts(call.poke->from, call.poke->room_name, call.poke->back);
  return question(
      std::move(texts.text),
      card_button("poke-yes", std::move(texts.accept), ui::Icon::BellRing, ui::ButtonStyle::Primary,
                  update_call(view.call,
                              [](Call& c, kit::Context<Call>& cx) { call::accept_poke(c, cx); })),
      card_button("poke-no", "Not now", std::nullopt, ui::ButtonStyle::Secondary,
                  update_call(view.call,
                              [](Call& c, kit::Context<Call>& cx) { call::decline_poke(c, cx); })));
}

// Both the measuring in `mute_hint_lines` and the drawing in `mute_hint_card` use this width, so
// they wrap alike. It gives 274 with no buttons, 246 with dismiss alone, 156 with an action alone
// and 128 with both.
float hint_text_width(bool alert, bool action) {
  // The 300-unit card less its border and padding, the dismiss button and the action button.
  return 274 - (alert ? 28.f : 0.f) - (action ? 118.f : 0.f);
}

// Measures the hint before the card is drawn, because the card's height depends on the line count.
// The text, width and line height used here must match those in `mute_hint_card`, or the text
// would not fit the height set aside for it.
int mute_hint_lines(const call::Call& call, kit::Window& window, kit::App& app) {
  // A call without a host is treated as not using hold-to-talk.
  const bool hold_to_talk = call.host ? call.host->call_settings(app).hold_to_talk : false;
  const std::optional<call::Notice> hint =
      call::mute_hint_text(call, hold_to_talk, app.executor().now());
  // One line is the neutral answer: it adds nothing to the card's height.
  if (!hint) return 1;
  kit::TextStyle style = window.text_style();
  style.size = 12;
  style.line_height = kit::Length::px(kHintLineHeight);
  // `std::monostate` stands for a hint without an action, which leaves the text the full width
  // beside any dismiss button.
  const bool has_action = !std::holds_alternative<std::monostate>(hint->action);
  const auto lines =
      window.text_system().lines(hint->text, style, hint_text_width(hint->alert, has_action));
  // Limits the count to 1 to 3: an empty layout still counts as one line, and five measured lines
  // count as three.
  return static_cast<int>(std::clamp<std::size_t>(lines.size(), 1, 3));
}

// Looks the hint up again at the current time, so it may have expired since its lines were
// measured; the card is then empty. `lines` must be at least 1, as `mute_hint_lines` ensures.
kit::Element mute_hint_card(const WidgetView& view, int lines, kit::App& app) {
  const Call& call = app.read(view.call);
  const bool hold_to_talk = call.host ? call.host->call_settings(app).hold_to_talk : false;
  const std::optional<call::Notice> hint =
      call::mute_hint_text(call, hold_to_talk, app.executor().now());
  if (!hint) return kit::div();
  const bool has_action = !std::holds_alternative<std::monostate>(hint->action);
  // The first line is as tall as a button when there is an action, and each further line adds 15.
  // Three lines without an action make 18 + 2 * 15 = 48.
  auto row = card_line((has_action ? kButtonLineHeight : kTextLineHeight) +
                           kHintLineHeight * static_cast<float>(lines - 1),
                       hint->alert ? palette::kAlertText : palette::kTextMuted)
                 .child(kit::div()
                            .id("hint")
                            .w(hint_text_width(hint->alert, has_action))
                            .flex_none()
                            .text_center()
                            .line_height(kHintLineHeight)
                            .child(kit::text(hint->text)));
  if (std::holds_alternative<call::OpenSettings>(hint->action)) {
    row.child(card_button("notice-settings", "Settings", ui::Icon::Settings,
                          ui::ButtonStyle::Secondary, view.handlers.program.open_settings));
  } else if (const auto* file = std::get_if<call::DetailAction>(&hint->action)) {
    // The handler and the path are copied into the listener, since the click comes after this
    // render's hint is gone. With no handler set the click does nothing.
    row.child(card_button("show-file", "Show in folder", std::nullopt, ui::ButtonStyle::Secondary,
                          [reveal = view.handlers.reveal_file, path = file->text](kit::App& a) {
                            if (reveal) reveal(a, path);
                          }));
  }
  // Only alerts can be dismissed; this is the same condition under which `hint_text_width` gives
  // up room for the button.
  if (hint->alert) {
    row.child(
        ui::icon_button("dismiss", ui::Icon::X, kDismissButton)
            .on_mouse_down(kit::MouseButton::Left, stop_press())
            .on_click(on_click_run(update_call(view.call, [](Call& c, kit::Context<Call>& cx) {
              call::dismiss_call_card(c, cx);
            }))));
  }
  return row;
}

}  // namespace orvix_desktop::widget
