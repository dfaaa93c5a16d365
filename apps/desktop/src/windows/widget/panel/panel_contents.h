// The contents of the widget's panel card, one builder per kind.
// `render_capsule_panel` (panel_frame.h) picks one and wraps it in the card.
//
// Main thread, inside the widget's render. A kind whose Call data is missing (no recording, no
// ask, no poke, no hint, a member who left) gives an empty element, never an error.
#pragma once

#include <string>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/panel/panel_view.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::widget {

// A card's or menu's line of text alone, and one that holds a compact button.
inline constexpr float kTextLineHeight = 18;
inline constexpr float kButtonLineHeight = ui::sizes::kCompactButtonHeight;
// The red dot before a recording or a transcript that runs.
inline constexpr float kLiveDot = 8;

// The widget's menu: the room and call time, data usage, camera, invite, call window, home, and
// when they apply, transcribing and leaving the call on hold.
[[nodiscard]] kit::Element more_panel(const WidgetView& view, kit::App& app);
// Everybody without a face on the pill, as small tiles.
[[nodiscard]] kit::Element people_panel(const WidgetView& view, const WidgetSummary& summary,
                                        kit::App& app);
// One line about the member with `identity`.
[[nodiscard]] kit::Element member_card(const WidgetView& view, const WidgetSummary& summary,
                                       const std::string& identity, kit::App& app);

// Who records the call, or the user's own recording with its Stop button.
[[nodiscard]] kit::Element recording_card(const WidgetView& view, kit::App& app);
// A request to transcribe or to take the transcript over, with its answers.
[[nodiscard]] kit::Element transcript_ask_card(const WidgetView& view, kit::App& app);
// An invitation into another call.
[[nodiscard]] kit::Element poke_card(const WidgetView& view, kit::App& app);
// The call's hint line, set in `lines` lines, with its optional button.
[[nodiscard]] kit::Element mute_hint_card(const WidgetView& view, int lines, kit::App& app);
// The hint line's text: its line height, and its width on a card with or without a dismiss
// button and an action button.
inline constexpr float kHintLineHeight = 15;
[[nodiscard]] float hint_text_width(bool alert, bool action);

// Where to transcribe: this computer or a member who can, under a heading set in `lines` lines.
[[nodiscard]] kit::Element transcribe_chooser(const WidgetView& view, int lines, kit::App& app);
// The transcript's status: the download, the start, or who transcribes.
[[nodiscard]] kit::Element captions_card(const WidgetView& view, kit::App& app);

// Runs `fn` in an update of the call (if it still lives), then notifies it.
template <class F>
[[nodiscard]] std::function<void(kit::App&)> update_call(const kit::Entity<call::Call>& call,
                                                         F fn) {
  return [weak = call.downgrade(), fn = std::move(fn)](kit::App& app) {
    app.update_weak(weak, [&](call::Call& c, kit::Context<call::Call>& cx) {
      fn(c, cx);
      cx.notify();
    });
  };
}

// A click listener that runs `fn` with the app.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> on_click_run(std::function<void(kit::App&)> fn);
// A listener for the left press that keeps it from reaching the widget (no drag starts).
[[nodiscard]] kit::MouseListener<kit::MouseDownEvent> stop_press();
// A centred line of 12-unit text in `colour` over `row` (a question and its answers, a heading
// and its choices). In `lines` lines of kHintLineHeight the text wraps; in one it is cut short.
[[nodiscard]] kit::Element heading_over_row(std::string text, kit::Color colour, kit::Element row,
                                            int lines = 1);
// A line of a card, `height` high: its pieces centred in a row, in 12-unit text of `ink`.
[[nodiscard]] kit::Element card_line(float height, kit::Color ink = ui::palette::kTextMuted);
// A line of the menu, `height` high: its pieces spread across it, in 12-unit muted text.
[[nodiscard]] kit::Element menu_line(float height);
// `line` with a bold name in the main text colour, cut short when long, then `detail` whole.
[[nodiscard]] kit::Element name_then_detail(kit::Element line, std::string name,
                                            std::string detail);
// Closes the panel, then runs `then`.
[[nodiscard]] std::function<void(kit::App&)> close_panel_then(const WidgetView& view,
                                                              std::function<void(kit::App&)> then);

}  // namespace orvix_desktop::widget
