/*
 * Draws the transcription tab from the stored settings and the Models entity, and turns its clicks
 * into changes of the store. A render works out the speech model in use once, then uses that
 * answer for the marked row and the voice trial alike, so the two cannot disagree. Chips and
 * switches hold no state of their own: a click goes through shell::change_settings_now, and the
 * new look comes from the next render reading the store again.
 */
#include "apps/desktop/src/windows/settings/models_page.h"
#include "apps/desktop/src/ui/entity_clicks.h"

#include "apps/desktop/src/state/models/model_status.h"
#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/windows/settings/settings_pages.h"
#include "platform/kit/app/app.h"
#include "platform/kit/text/fonts.h"

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
namespace store = orvix_core::store;

// A transcript switch: the switch drawn `on`, its label, and `flip` on the stored settings.
kit::Element transcript_switch(kit::ElementId id, bool on, std::string label,
                               void (*flip)(store::TranscriptionSettings&)) {
  // The click handler sits on switch and label together, so a click on the words flips the setting
  // too; toggle_switch is only given the value to draw.
  return control_and_label(std::move(id), toggle_switch(on), kit::text(std::move(label)))
      .on_click(ui::app_on_click([flip](kit::App& app) {
        // `flip` works on the value stored at the time of the click, not on the `on` that was
        // drawn, so two quick clicks cancel out even if no drawing came between them.
        shell::change_settings_now(app, [&](store::Store& s) { flip(s.transcription); });
      }));
}

}  // namespace

kit::Element language_chip(const std::optional<std::string>& stored, const char* code,
                           std::string label) {
  // A null code matches only an empty setting, and an empty setting equals no code. With "de"
  // stored, the chip for "de" is lit and the null-code chip is not; the comparison is by content,
  // not by pointer.
  const bool selected = code == nullptr ? !stored : stored == code;
  // The click happens after this function has returned, so the handler gets its own string instead
  // of the caller's pointer; an empty value carries the null code on to the store.
  std::optional<std::string> value;
  if (code != nullptr) value = code;
  // The same pill as the settings window's two-way choices, lit when it is the stored language.
  return settings::choice_pill(selected, kit::ElementId(code == nullptr ? "auto" : code),
                               std::move(label), true)
      .on_click(ui::app_on_click([value](kit::App& app) { set_transcript_language(app, value); }));
}

void set_transcript_language(kit::App& app, std::optional<std::string> language) {
  // Taken by reference from the Models entity's dependencies, because applying a language also
  // needs the list of models to choose from.
  const orvix_core::models::Catalogue& catalogue =
      *app.read(models::models_entity(app)).deps->catalogue;
  shell::change_settings_now(app, [&](store::Store& s) {
    // `language` is moved out of a variable borrowed by reference, so this edit has to run once
    // and before the function returns.
    shell::apply_spoken_language(s.transcription, std::move(language), catalogue);
  });
}

void choose_speech_model(kit::App& app, std::string model_id) {
  shell::change_settings_now(app, [&](store::Store& s) {
    // The shell's function has the same name as this one; without the qualification the call would
    // resolve to the page's own function.
    orvix_desktop::shell::choose_speech_model(s.transcription, std::move(model_id));
  });
}

kit::Element render_models_page(settings::Settings& view, kit::Context<settings::Settings>& cx) {
  kit::App& app = cx.app();
  // This and the next lines bind references to state the app holds, not copies, so nothing during
  // the render may change the store or the Models entity.
  const store::TranscriptionSettings& transcription = app.read(view.shell).store.transcription;
  const models::Models& models = app.read(view.models);
  const orvix_core::models::Catalogue& catalogue = *models.deps->catalogue;
  const orvix_core::models::SpeechModel& chosen =
      models::speech_model_in_use(catalogue, transcription);

  auto chips = kit::div().id("languages").flex().flex_row().flex_wrap().gap(sizes::kSpaceXs);
  for (const models::SpokenLanguage& language : models::spoken_languages()) {
    // Without a font for its own script a language is named in Latin letters, not as boxes.
    const bool drawable = language.latin == nullptr || kit::fonts_cover(language.label);
    // The result of child() is dropped and `chips` is handed over whole further down, so each call
    // must add to the element in place. The rows below are filled in the same way.
    std::move(chips).child(language_chip(transcription.language, language.code,
                                         drawable ? language.label : language.latin));
  }
  auto rows = kit::div().id("speech-models").flex_col().gap(sizes::kSpaceSm);
  for (const orvix_core::models::SpeechModel& model : catalogue.speech) {
    // The mark is decided by address, so `chosen` must refer to an element of catalogue.speech
    // itself; comparing with a copy would leave every row unmarked.
    std::move(rows).child(model_row(model, models::model_state(models, model), &model == &chosen,
                                    models::offered_for_language(model, transcription.language),
                                    view.models));
  }

  // The first transcript switch shows the opposite of what is stored: keep_window_closed = true
  // draws it off. Its click still just toggles the stored field, which turns the drawn switch the
  // other way. The accept_asks switch is drawn as stored.
  return settings::page_column(sizes::kSpace4xl)
      .id("transcription-page")
      .child(settings::intro("One computer in a call transcribes everyone, each voice on its own, "
                             "with a model that runs on that computer. Nothing leaves it but the "
                             "text."))
      .child(settings::heading("Language spoken"))
      .child(std::move(chips))
      .child(settings::hint_line("Auto-detect suits calls in several languages. Picking one "
                                 "suggests the model that knows it best."))
      .child(settings::heading("Model"))
      .child(std::move(rows))
      .child(settings::heading("Try it with your voice"))
      .child(
          voice_trial_section(view, chosen, models::model_state(models, chosen), cx.weak_entity()))
      .child(settings::heading("Transcript"))
      .child(transcript_switch("open-by-itself", !transcription.keep_window_closed,
                               "Open the transcript window when a transcript starts",
                               &shell::toggle_keep_window_closed))
      .child(kit::div()
                 .mt(sizes::kSpaceMd)
                 .child(transcript_switch("accept-asks", transcription.accept_asks,
                                          std::string("Start when someone in the call asks ") +
                                              models::kThisComputer + " to transcribe",
                                          &shell::toggle_accept_asks)))
      .child(kit::div()
                 .id("models-footer")
                 .mt(sizes::kSpace5xl)
                 .pt(sizes::kSpaceLg)
                 .border_widths({.top = sizes::kHairline, .right = 0, .bottom = 0, .left = 0},
                                palette::kLine)
                 .text_size(sizes::kText3xs)
                 .text_color(palette::kTextFaint)
                 .child(kit::text(models::models_footer_text(catalogue))));
}

}  // namespace orvix_desktop::settings
