// One model set-up of a provider card: the summarizer ring and model, "Test", removal, the
// warning of a model the provider no longer lists, the efforts and the last test's result.
#include <utility>

#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/rows.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/provider_card.h"
#include "apps/desktop/src/windows/settings/provider_models.h"
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/windows/settings/settings_pages.h"

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
namespace store = orvix_core::store;

// Left padding of the lines under the model's name: the warning, the efforts and the test result.
constexpr float kIndent = 26;

constexpr float kRemoveButton = 24;

// Wraps, so that a long set of effort choices continues on a further line instead of overflowing
// the card.
kit::Element indented_line(float gap) {
  return kit::div().pl(kIndent).flex().flex_row().flex_wrap().items_center().gap(gap);
}

}  // namespace

// Rendering only reads `view`; changes happen in the click handlers, which reach the settings
// through `weak` and name the set-up by its id. The replacement click keeps `row` by reference, so
// the provider has to outlive the rendered element.
kit::Element render_model_setup_row(const Settings& view, const LlmProvider& row,
                                    const store::ModelSetup& setup, bool is_summarizer,
                                    const ListingVerdict& verdict, kit::WeakEntity<Settings> weak) {
  const std::uint64_t id = setup.id;
  // No entry means there is no test to show: the button reads "Test" and the result line at the
  // end is left out. The iterator is used again there, so `model_tests` must not change in
  // between.
  const auto test = view.model_tests.find(id);
  const bool testing =
      test != view.model_tests.end() && test->second.kind == TestState::Kind::Testing;

  // While its test runs the button is dimmed and takes no clicks (no pointer, no hover).
  auto test_button =
      testing ? ui::button_element(kit::ElementId("test", id), "Testing\u2026", std::nullopt,
                                   ui::ButtonStyle::Secondary, false)
                    .opacity(0.4f)
              : ui::button(kit::ElementId("test", id), "Test", std::nullopt,
                           ui::ButtonStyle::Secondary, false)
                    .on_click(ui::update_on_click(
                        weak, [id](Settings& v, SettingsCx& c) { test_model_setup(v, id, c); }));
  auto column =
      kit::div()
          .id(kit::ElementId("model-row", id))
          .flex_col()
          .gap(sizes::kSpaceXs)
          .p(sizes::kSpaceSm)
          .rounded(sizes::kRadiusMd)
          .bg(is_summarizer ? palette::kSurface : palette::kPanel)
          .child(
              kit::div()
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(sizes::kSpaceMd)
                  .child(control_and_label(kit::ElementId("summarizer", id),
                                           choice_mark(is_summarizer),
                                           kit::div().truncate().child(kit::text(setup.model)))
                             .flex_1()
                             .min_w(0)
                             .on_click(ui::update_on_click(weak,
                                                           [id](Settings& v, SettingsCx& c) {
                                                             choose_summarizer(v, id, c);
                                                           })))
                  .child(std::move(test_button))
                  .child(ui::icon_button(kit::ElementId("remove-model", id), ui::Icon::Trash2,
                                         kRemoveButton)
                             .on_click(ui::update_on_click(weak, [id](Settings& v, SettingsCx& c) {
                               remove_model_setup(v, id, c);
                             }))));

  // The warning appears whenever the model is not listed, but the button beside it needs a
  // replacement to name; without one the line is text alone.
  if (!verdict.listed) {
    auto line = indented_line(sizes::kSpaceSm)
                    .child(small_text(std::string(row.label) + " no longer offers this model.",
                                      palette::kAlertText));
    if (verdict.replacement) {
      std::move(line).child(
          ui::model_setup_row(kit::ElementId("replace-model", id), "Use " + *verdict.replacement,
                              false)
              .on_click(ui::update_on_click(
                  weak, [&row, id, model = *verdict.replacement](Settings& v, SettingsCx& c) {
                    replace_model(v, row, id, model, c);
                  })));
    }
    std::move(column).child(std::move(line));
  }

  // The levels depend on the provider, the model and the provider's listed models. When there are
  // none the whole line is dropped, "Default" included.
  const std::vector<std::string> efforts = orvix_core::summarize::effort_levels_for_model(
      row, setup.model, listed_models_for(view, row.id));
  if (!efforts.empty()) {
    auto line =
        indented_line(sizes::kSpace2xs)
            .child(small_text("Effort", palette::kTextFaint).mr(sizes::kSpace2xs))
            .child(
                ui::model_setup_row(kit::ElementId("effort-default", id), "Default", !setup.effort)
                    .on_click(ui::update_on_click(
                        weak, [id](Settings& v, SettingsCx& c) { clear_effort(v, id, c); })));
    // "Default" is selected only when no effort is stored. With levels "low" and "high", a stored
    // "high" selects the second pill; a stored value that is not among the levels selects neither
    // a level nor "Default".
    for (std::size_t i = 0; i < efforts.size(); ++i) {
      const std::string& effort = efforts[i];
      std::move(line).child(
          ui::model_setup_row(
              kit::ElementId("effort-" + std::to_string(id) + "-" + std::to_string(i)),
              summaries::effort_label(effort), setup.effort == effort)
              .on_click(ui::update_on_click(weak, [id, effort](Settings& v, SettingsCx& c) {
                // `effort` is copied into the handler, since the list it refers to ends with this
                // function.
                choose_effort(v, id, effort, c);
              })));
    }
    std::move(column).child(std::move(line));
  }

  // A running test is shown by the button alone, so starting a new one hides the previous result
  // until it finishes. Of the finished kinds, anything but Passed shows the stored failure text in
  // the alert colour.
  if (test != view.model_tests.end() && test->second.kind != TestState::Kind::Testing) {
    const bool passed = test->second.kind == TestState::Kind::Passed;
    std::move(column).child(indented_line(0).child(
        small_text(passed ? setup.model + " answered." : test->second.failure,
                   passed ? palette::kTextMuted : palette::kAlertText)));
  }
  return column;
}

}  // namespace orvix_desktop::settings
