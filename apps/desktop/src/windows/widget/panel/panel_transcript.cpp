// The widget panel's transcript pieces: the chooser of where to transcribe and the captions card.
#include <algorithm>
#include <optional>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/member_rows.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/byte_size.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/panel/panel_contents.h"
#include "apps/desktop/src/windows/widget/panel/panel_frame.h"
#include "apps/desktop/src/windows/widget/panel/panel_texts.h"
#include "apps/desktop/src/windows/widget/panel/transcript_buttons.h"
#include "platform/kit/app/context.h"
#include "platform/kit/text/text_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {

using call::Call;
namespace palette = ui::palette;
namespace sizes = ui::sizes;

// At most this many members are offered as chips; the rest are reached through the call window.
constexpr std::size_t kMaxAskChips = 2;

// min_w(0) lets the text shrink below its natural width inside a row, leaving space for the
// buttons beside it.
kit::Element one_line(std::string text) {
  return ui::style_text_preset(kit::div().min_w(0).child(kit::text(std::move(text))));
}

kit::Element live_dot() {
  return kit::div().size(kLiveDot).flex_none().rounded_full().bg(palette::kRecording);
}

// Keeps a press on a control from being handled further out as well, and returns the element so
// that on_click can be chained to it.
kit::Element stop_press_on(kit::Element element) {
  return std::move(element).on_mouse_down(kit::MouseButton::Left, stop_press());
}

// What the chooser offers now: whether the chosen model is ready, and the members who can
// transcribe.
struct ChooserOffer {
  bool ready = false;
  std::vector<call::MemberRow> rows;
  ChooserTexts texts;
};

// Both the line count and the drawing of the chooser come through here, so the heading that is
// measured is put together the same way as the one that is drawn. Without a host there are no
// settings or catalogue to ask, and the result is empty.
std::optional<ChooserOffer> chooser_offer(const Call& call, kit::App& app) {
  if (!call.host) return std::nullopt;
  const orvix_core::models::SpeechModel& model =
      call::model_catalogue_entry(call.host->catalogue(), call.host->transcription_settings(app));
  ChooserOffer offer;
  // Any status other than Ready, a running download included, counts as not ready and leads to the
  // download wording.
  offer.ready = call.host->model_status(app, model).kind == call::ModelStatus::Kind::Ready;
  offer.rows = call::collect_member_rows(call.members, app);
  // The count is of all the members who can transcribe, not of the chips: with five of them the
  // heading still asks on whose computer, though two chips are shown.
  offer.texts =
      chooser_texts(offer.ready, offer.rows.size(), model.name, ui::format_byte_size(model.size));
  return offer;
}

}  // namespace

// Tells how many lines the heading wraps to, so that its height can be set before it is drawn. The
// text size and line height have to stay the same as in heading_over_row, or the count and the
// drawn text drift apart.
int chooser_heading_lines(const Call& call, float card_width, kit::Window& window, kit::App& app) {
  const std::optional<ChooserOffer> offer = chooser_offer(call, app);
  if (!offer) return 1;
  kit::TextStyle style = window.text_style();
  style.size = 12;
  style.line_height = kit::Length::px(kHintLineHeight);
  // The card's border and padding.
  const float width = std::max(0.f, card_width - 26);
  const auto lines = window.text_system().lines(offer->texts.heading, style, width);
  // Even an empty layout keeps one line, and a very long heading is held to the height of three.
  return static_cast<int>(std::clamp<std::size_t>(lines.size(), 1, 3));
}

// Puts the start button, up to two member chips and the settings button in a row under the
// heading. `lines` is passed through to heading_over_row for the heading's height. Without a host
// it returns an empty element.
kit::Element transcribe_chooser(const WidgetView& view, int lines, kit::App& app) {
  const Call& call = app.read(view.call);
  std::optional<ChooserOffer> offer = chooser_offer(call, app);
  if (!offer) return kit::div();
  const bool ready = offer->ready;
  // These refer into `offer`, which has to stay alive and unchanged until the element is built.
  const std::vector<call::MemberRow>& rows = offer->rows;
  const ChooserTexts& texts = offer->texts;

  auto row = kit::div()
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(sizes::kSpaceXs)
                 .child(stop_press_on(ui::button("transcribe-start", texts.start,
                                                 ready ? ui::Icon::Captions : ui::Icon::Download,
                                                 ui::ButtonStyle::Primary, true))
                            .on_click(on_click_run(close_panel_then(
                                view, update_call(view.call, [](Call& c, kit::Context<Call>& cx) {
                                  call::choose_model_and_transcribe(c, cx);
                                })))));
  const std::size_t chips = std::min(rows.size(), kMaxAskChips);
  for (std::size_t i = 0; i < chips; ++i) {
    // The identity is copied into the click handler, because `rows` is gone by the time of the
    // click.
    row.child(stop_press_on(ui::chip_button(kit::ElementId("ask", i),
                                            std::string(call::first_word(rows[i].name)),
                                            std::nullopt, true))
                  .on_click(on_click_run(close_panel_then(
                      view, update_call(view.call, [identity = rows[i].identity](
                                                       Call& c, kit::Context<Call>& cx) {
                        call::ask_member_to_transcribe(c, identity, cx);
                      })))));
  }
  // With chips in the row, settings shrinks to an icon and takes less width; without them it has
  // its label.
  auto settings = chips > 0 ? ui::icon_button("transcribe-settings", ui::Icon::Settings,
                                              sizes::kCompactButtonHeight)
                            : ui::button("transcribe-settings", "Settings", ui::Icon::Settings,
                                         ui::ButtonStyle::Secondary, true);
  // Passed without close_panel_then, so this click does not itself close the panel.
  row.child(stop_press_on(std::move(settings))
                .on_click(on_click_run(view.handlers.program.open_settings)));

  return heading_over_row(texts.heading, palette::kTextMuted, std::move(row), lines);
}

// Shows one of three states: starting, downloading the model, or transcribing. A transcriber that
// is already set takes precedence over a start that is still pending.
kit::Element captions_card(const WidgetView& view, kit::App& app) {
  const Call& call = app.read(view.call);
  auto row = card_line(kButtonLineHeight);
  if (!call.transcriber) {
    // Null in two cases: no start is pending, or one is pending without a model to download. Both
    // show the plain starting line, with no Cancel button.
    const orvix_core::models::SpeechModel* download =
        call.transcript_starting ? *call.transcript_starting : nullptr;
    if (download == nullptr) return std::move(row).child(one_line("Starting the transcript…"));
    std::optional<std::pair<std::uint64_t, std::uint64_t>> progress;
    if (call.host) {
      const call::ModelStatus status = call.host->model_status(app, *download);
      // In any other state `progress` stays empty and the caption names the model without a
      // percentage.
      if (status.kind == call::ModelStatus::Kind::Downloading) {
        progress = std::pair{status.received, status.total};
      }
    }
    // Cancel and the Stop button below run the same toggle_transcript; only their ids and labels
    // differ.
    return std::move(row)
        .child(one_line(download_caption_text(download->name, progress)))
        .child(stop_press_on(
            widget::transcript_action_button(view.call, "cancel-download", "Cancel")));
  }
  const call::Transcriber& transcriber = *call.transcriber;
  std::string text;
  if (transcriber.is_local) {
    text = call::transcript_status_text(call);
  } else {
    // The model can be unknown for another member's transcript. The view points into the model's
    // own name and is used up in the call just below.
    std::optional<std::string_view> model;
    if (transcriber.model != nullptr) model = transcriber.model->name;
    text = transcriber_caption_text(transcriber.name, model);
  }
  return std::move(row)
      .child(live_dot())
      .child(one_line(std::move(text)))
      .child(stop_press_on(widget::transcript_window_button(view.call, call.transcript_shown)))
      .child(stop_press_on(widget::transcript_action_button(view.call, "stop-transcript", "Stop")));
}

}  // namespace orvix_desktop::widget
