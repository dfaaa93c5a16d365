// "Try it with your voice" on the speech-model page: the button that starts or stops the trial
// and the box that shows where it stands and what it heard.
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/models_page.h"
#include "platform/kit/app/app.h"

#include <fmt/format.h>

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using settings::Settings;
using StatusKind = settings::TrialStatus::Kind;

// Used as a minimum, so longer text still makes the box grow.
constexpr float kTrialBoxHeight = 64;  // keeps the box from jumping as its lines come and go
constexpr float kTrialLineHeight = 18;

// Chooses one of three buttons, and the order of the checks matters: a held trial gives Stop
// whatever the model's state, then a model that is not ready gives the inactive button, and only
// then does Try it appear.
kit::Element trial_button(const Settings& view, const orvix_core::models::SpeechModel& chosen,
                          const models::ModelState& chosen_state, kit::WeakEntity<Settings> weak) {
  // The view holds its trial until the closing Done or Failed is applied, so Stop stays on show
  // for a while after it is clicked.
  if (view.trial) {
    return ui::button("try-stop", "Stop", std::nullopt, ui::ButtonStyle::Secondary, false)
        .on_click(ui::update_on_click(std::move(weak), &settings::stop_voice_trial));
  }
  if (chosen_state.kind != models::ModelState::Kind::Ready) {
    // Shown, but it takes no clicks until the model is on this computer.
    return ui::button_element("try-it", fmt::format("Download {} first", chosen.name), std::nullopt,
                              ui::ButtonStyle::Secondary, false)
        .opacity(0.6f);
  }
  return ui::button("try-it", "Try it", ui::Icon::Mic, ui::ButtonStyle::Primary, false)
      .on_click(ui::update_on_click(std::move(weak), &settings::on_try_it_click));
}

// The line above what was heard, if any.
std::optional<std::string> status_line(const Settings& view,
                                       const orvix_core::models::SpeechModel& chosen) {
  // Heard lines take the place of the hints for Idle and Listening. After a finished trial the
  // status is Idle with its lines still in the view, so the box shows those lines alone until the
  // next trial clears them.
  const bool no_lines = view.trial_lines.empty();
  switch (view.trial_status.kind) {
    case StatusKind::Idle:
      if (!no_lines) return std::nullopt;
      return fmt::format("Speak for up to 30 seconds and see what {} makes of it. Nothing is kept.",
                         chosen.name);
    // No check for lines is needed here: `on_try_it_click` empties them in the same step that sets
    // Starting.
    case StatusKind::Starting:
      return fmt::format("Starting {}\u2026", chosen.name);
    case StatusKind::Listening:
      if (!no_lines) return std::nullopt;
      return "Listening. Speak now.";
    // Leaves the switch for the shared return below, so the failure text is shown even when lines
    // were heard before the trial failed.
    case StatusKind::Failed:
      break;
  }
  return view.trial_status.failure;
}

}  // namespace

// Builds the section from the view alone and keeps nothing between calls, so a change to the trial
// shows up only when the view is drawn again; the trial's steps call `notify` for that. The button
// row comes first, then the box with the status line above the heard lines.
kit::Element voice_trial_section(const Settings& view,
                                 const orvix_core::models::SpeechModel& chosen,
                                 const models::ModelState& chosen_state,
                                 kit::WeakEntity<Settings> weak) {
  auto box = kit::div()
                 .id("trial-box")
                 .min_h(kTrialBoxHeight)
                 .p(sizes::kSpaceLg)
                 .rounded(sizes::kRadiusXl)
                 .bg(palette::kSurface)
                 .flex_col()
                 .gap(sizes::kSpace2xs)
                 .text_size(sizes::kTextBase)
                 .line_height(kTrialLineHeight);
  if (std::optional<std::string> line = status_line(view, chosen)) {
    const bool failed = view.trial_status.kind == StatusKind::Failed;
    std::move(box).child(kit::div()
                             .id("trial-status")
                             .text_size(sizes::kTextXs)
                             .text_color(failed ? palette::kAlertText : palette::kTextFaint)
                             .child(kit::text(std::move(*line))));
  }
  // Lines appear in the order their ids were first heard. An interim line is muted because a later
  // event with the same id may still replace its text or withdraw it.
  for (const settings::TrialLine& heard : view.trial_lines) {
    std::move(box).child(kit::div()
                             .text_color(heard.done ? palette::kText : palette::kTextMuted)
                             .child(kit::text(heard.text)));
  }
  return kit::div()
      .flex_col()
      .gap(sizes::kSpaceSm)
      .child(kit::div().flex().flex_row().child(
          trial_button(view, chosen, chosen_state, std::move(weak))))
      .child(std::move(box));
}

}  // namespace orvix_desktop::settings
