// A speech model's row on the speech-model page.
#include "apps/desktop/src/state/models/model_status.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/byte_size.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/models_page.h"
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/windows/settings/settings_pages.h"
#include "platform/kit/app/app.h"

#include <fmt/format.h>

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using orvix_core::models::SpeechModel;
using Kind = models::ModelState::Kind;

constexpr float kDownloadPaddingX = 9;
constexpr float kDownloadIcon = 13;

// Serves the Missing and the Failed state alike, so after a failure the same button is the retry.
// The click handler gets a weak handle to the models, so a rendered row does not keep them alive.
kit::Element download_button(const SpeechModel& model, kit::Entity<models::Models> models) {
  return kit::div()
      .id(kit::ElementId("download-" + model.id))
      .h(sizes::kCompactButtonHeight)
      .px(kDownloadPaddingX)
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceXs)
      .rounded(sizes::kRadiusSm)
      .bg(palette::kSurface)
      .text_color(palette::kText)
      .text_size(sizes::kTextXs)
      .font_weight(600)
      .whitespace_nowrap()
      .flex_none()
      .cursor_pointer()
      .hover(kit::StyleRefinement().with_opacity(0.88f))
      .child(ui::icon(ui::Icon::Download, kDownloadIcon, palette::kText))
      .child(kit::text(fmt::format("Download \u00B7 {}", ui::format_byte_size(model.size))))
      .on_click(ui::update_on_click(models.downgrade(),
                                    [model](models::Models& m, kit::Context<models::Models>& cx) {
                                      // The whole model is captured by value, because the
                                      // reference given at render may no longer be valid when the
                                      // click comes.
                                      models::start_model_download(m, model, cx);
                                    }));
}

// Picks the one action that fits the model's state. The check of `installed` comes before the
// state: a model that has it set and is Ready gets an empty div, not "Remove", and one that is
// Missing gets no download button either.
kit::Element row_button(const SpeechModel& model, Kind kind, kit::Entity<models::Models> models) {
  // The program's own models come and go with its package.
  if (!model.installed.empty()) return kit::div();
  // There is no default case, so a compiler that warns about unhandled enum values points here
  // when a kind is added. Without a case of its own, a new kind would get the download button
  // below.
  switch (kind) {
    case Kind::Ready:
      return ui::button(kit::ElementId("remove-" + model.id), "Remove", ui::Icon::Trash2,
                        ui::ButtonStyle::Secondary, true)
          .on_click(ui::update_on_click(
              models.downgrade(), [model](models::Models& m, kit::Context<models::Models>& cx) {
                models::remove_model(m, model, cx);
              }));
    case Kind::Downloading:
      return ui::button(kit::ElementId("cancel-" + model.id), "Cancel", std::nullopt,
                        ui::ButtonStyle::Secondary, true)
          .on_click(ui::update_on_click(
              models.downgrade(),
              [id = model.id](models::Models& m, kit::Context<models::Models>& cx) {
                // Cancelling needs just the id, so the click copies that and not the model.
                models::cancel_model_download(m, id, cx);
              }));
    case Kind::Missing:
    case Kind::Failed:
      break;
  }
  return download_button(model, std::move(models));
}

}  // namespace

// `chosen` and `offered` are independent: the first sets the mark, border and background, the
// second decides whether the row can be clicked. A model that is chosen but not offered is
// therefore still drawn as chosen, only dimmed.
kit::Element model_row(const SpeechModel& model, const models::ModelState& state, bool chosen,
                       bool offered, kit::Entity<models::Models> models) {
  // The text column takes the width left over by the mark and the button. The zero minimum width
  // lets it shrink below its content, so a long note does not push the button out of the row.
  auto texts =
      kit::div()
          .flex_col()
          .gap(sizes::kSpace3xs)
          .flex_1()
          .min_w(0)
          .child(kit::div()
                     .flex()
                     .flex_row()
                     .gap(sizes::kSpaceXs)
                     .child(kit::div().font_weight(600).child(kit::text(model.name)))
                     .child(kit::div()
                                .text_color(palette::kTextFaint)
                                .child(kit::text(fmt::format("by {}", model.maker)))))
          .child(kit::div()
                     .text_size(sizes::kTextXs)
                     .text_color(palette::kTextMuted)
                     .child(kit::text(model.note)))
          .child(small_text(model_row_status_text(model, state),
                            state.kind == Kind::Failed ? palette::kAlertText : palette::kTextFaint)
                     .id(kit::ElementId("status-" + model.id)));
  // The ids are built from the model's id rather than its position, so they stay with the model
  // when the list changes order. A model "a" gives the row "a", its status line "status-a" and a
  // button such as "remove-a".
  auto row = kit::div()
                 .id(kit::ElementId(model.id))
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(sizes::kSpaceLg)
                 .p(sizes::kSpaceLg)
                 .rounded(sizes::kRadiusXl)
                 .border(sizes::kHairline, chosen ? palette::kBlue : palette::kLine)
                 .bg(chosen ? palette::kSurface : palette::kPanel)
                 .child(choice_mark(chosen))
                 .child(std::move(texts))
                 .child(row_button(model, state.kind, std::move(models)));
  // A row that is not offered returns before the pointer and the click handler are added. Its
  // button was attached above with its own handler, so a model can still be downloaded, cancelled
  // or removed while it cannot be chosen.
  if (!offered) return std::move(row).opacity(0.45f);
  return std::move(row).cursor_pointer().on_click(
      [id = model.id](const kit::ClickEvent&, kit::Window&, kit::App& app) {
        choose_speech_model(app, id);
      });
}

}  // namespace orvix_desktop::settings
