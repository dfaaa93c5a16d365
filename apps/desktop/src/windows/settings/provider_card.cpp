/*
 * Builds one provider's card from top to bottom: header, address field for "custom", key entry
 * where needed, a row per model set-up, and last either the add-model form or the button that
 * opens it. The key state is asked for first, because it decides both whether the header offers to
 * remove a key and whether the key entry appears. Click handlers hold the view weakly but the
 * provider's row by reference, so the LlmProvider passed in must outlive the drawn elements.
 */
#include "apps/desktop/src/windows/settings/provider_card.h"
#include "apps/desktop/src/ui/entity_clicks.h"

#include <utility>

#include "apps/desktop/src/state/summaries/key_mismatch.h"
#include "apps/desktop/src/state/summaries/model_replacement.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/open_and_copy_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/provider_models.h"
#include "apps/desktop/src/windows/settings/provider_setup.h"
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/windows/settings/settings_pages.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
namespace store = orvix_core::store;
namespace summarize = orvix_core::summarize;

kit::Element header(const LlmProvider& row, const summaries::KeyState& state,
                    const kit::WeakEntity<Settings>& weak) {
  auto line = kit::div()
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(sizes::kSpaceSm)
                  .child(kit::div().flex_1().min_w(0).font_weight(600).child(
                      kit::text(std::string(row.label))));
  // Every state other than NoKey gets the keyring line and the remove button, including a key that
  // the card below finds to be mismatched with the address.
  if (state.kind != summaries::KeyState::Kind::NoKey) {
    std::move(line)
        .child(small_text("Key in the keyring", palette::kTextFaint))
        .child(ui::button(kit::ElementId("key-remove-" + std::string(row.id)), "Remove key",
                          std::nullopt, ui::ButtonStyle::Secondary, true)
                   .on_click(ui::update_on_click(weak, [&row](Settings& v, SettingsCx& c) {
                     remove_provider_key(v, row, c);
                   })));
  }
  return std::move(line).child(
      ui::button(kit::ElementId("disconnect-" + std::string(row.id)), "Disconnect", std::nullopt,
                 ui::ButtonStyle::Secondary, true)
          .on_click(ui::update_on_click(
              weak, [&row](Settings& v, SettingsCx& c) { disconnect_provider(v, row, c); })));
}

kit::Element key_row(Settings& view, const LlmProvider& row, kit::Window& window, SettingsCx& cx) {
  // The provider id ends each element id of this row, so that the cards of several providers on
  // one page do not share ids: "custom" gives "key-field-custom" and "key-save-custom".
  const std::string id(row.id);
  auto field = key_input_for(view, row, cx);
  auto column = kit::div()
                    .flex_col()
                    .gap(sizes::kSpaceXs)
                    .child(kit::div()
                               .flex()
                               .flex_row()
                               .items_center()
                               .gap(sizes::kSpaceSm)
                               .child(settings::text_field_frame(field, window, cx.app())
                                          .id(kit::ElementId("key-field-" + id)))
                               .child(ui::button(kit::ElementId("key-save-" + id), "Save key",
                                                 std::nullopt, ui::ButtonStyle::Primary, false)
                                          .on_click(ui::update_on_click(
                                              cx.weak_entity(), [&row](Settings& v, SettingsCx& c) {
                                                save_provider_key(v, row, c);
                                              }))));
  // key_error pairs one provider id with a text, so a failure shows on that provider's card alone.
  // It takes the place of the link to the key page; with neither an error nor a key page, nothing
  // follows the field.
  if (view.key_error && view.key_error->first == id) {
    std::move(column).child(small_text(view.key_error->second, palette::kAlertText));
  } else if (!row.key_page_url.empty()) {
    std::move(column).child(small_text("Get an API key \u2197", palette::kBlue)
                                .id(kit::ElementId("keys-at-" + id))
                                .cursor_pointer()
                                .on_click(ui::open_url_on_click(std::string(row.key_page_url))));
  }
  return column;
}

// Judges one set-up against the provider's fetched list. The default verdict says "listed", so a
// model is called unlisted only when there is a list to prove it.
ListingVerdict verdict_for(const Settings& view, const LlmProvider& row,
                           const store::ConnectedProvider& provider,
                           const store::ModelSetup& setup) {
  const auto listed = listed_models_for(view, row.id);
  // No list covers three cases: not fetched yet, fetch failed, and an empty answer. None of them
  // says anything about the model, so the row gets no warning.
  if (!listed || summarize::find_listed_model(*listed, setup.model) != nullptr) return {};
  // The names of all the provider's set-ups go along, the unlisted one included.
  std::vector<std::string> set_up;
  for (const auto& s : provider.models) set_up.push_back(s.model);
  return {
      .listed = false,
      .replacement = summaries::replacement_for_unlisted_model(row, setup.model, *listed, set_up)};
}

}  // namespace

kit::Element render_provider_card(Settings& view, const LlmProvider& row,
                                  const store::ConnectedProvider& provider,
                                  std::optional<std::uint64_t> summarizer, kit::Window& window,
                                  SettingsCx& cx) {
  kit::App& app = cx.app();
  // provider_key_state takes the Summaries entity as mutable together with its context, hence
  // update instead of read. The state is returned by value, so the rest of the render can use the
  // app freely.
  const summaries::KeyState state = app.update(
      view.summaries, [&](summaries::Summaries& s, kit::Context<summaries::Summaries>& c) {
        return summaries::provider_key_state(s, row.id, c);
      });
  const auto weak = cx.weak_entity();
  auto card = kit::div()
                  .id(kit::ElementId("provider-" + std::string(row.id)))
                  .mb(sizes::kSpaceSm)
                  .p(sizes::kSpaceLg)
                  .rounded(sizes::kRadiusXl)
                  .border(sizes::kHairline, palette::kLine)
                  .flex_col()
                  .gap(sizes::kSpaceSm)
                  .child(header(row, state, weak));
  // Stays empty for every provider but "custom", the only card here with an address to edit; for
  // the others the key entry depends on NoKey alone.
  std::optional<summaries::KeyMismatch> mismatch;
  if (row.id == "custom") {
    const auto& field = app.read(view.custom_address_input);
    // Both sides are trimmed, so a stray space after the stored address does not count as a change
    // and does not bring up the "Press Enter" line.
    const bool address_changed = orvix_core::text::trim_white_space(field.text()) !=
                                 orvix_core::text::trim_white_space(provider.base_url);
    std::move(card)
        .child(kit::div().flex().flex_row().child(
            settings::text_field_frame(view.custom_address_input, window, app)
                .id("custom-address")))
        .child(small_text(address_changed
                              ? "Press Enter to use this address: until then summaries go to "
                                "the one before."
                              : "Any OpenAI-compatible API, up to its version: OpenRouter's is "
                                "shown.",
                          palette::kTextFaint));
    // Checked against the stored address, not the text in the field: typing alone raises no
    // mismatch, it can only appear once the new address is stored.
    mismatch = summaries::key_mismatch(row.id, state, provider.base_url);
    if (mismatch) {
      std::move(card).child(small_text(summaries::key_mismatch_text(*mismatch), palette::kTextFaint)
                                .id("key-mismatch"));
    }
  }
  // On a mismatch a key may exist and still need saving again, so the card can show "Remove key"
  // in its header and the key entry at the same time.
  if (state.kind == summaries::KeyState::Kind::NoKey || mismatch) {
    std::move(card).child(key_row(view, row, window, cx));
  }
  for (const store::ModelSetup& setup : provider.models) {
    // An empty `summarizer` equals no id, so no row is marked then; with 7 in it, only the set-up
    // whose id is 7 is. The verdict is worked out anew for each row from the current listing.
    std::move(card).child(render_model_setup_row(view, row, setup, summarizer == setup.id,
                                                 verdict_for(view, row, provider, setup), weak));
  }
  // The view keeps a single provider id here, so the form is open for at most one provider at a
  // time, and on that card it replaces the "Add model" button.
  if (view.adding_model_for == row.id) {
    return std::move(card).child(render_add_model_form(view, row, provider, window, cx));
  }
  return std::move(card).child(kit::div().flex().flex_row().child(
      ui::button(kit::ElementId("add-model-" + std::string(row.id)), "Add model", ui::Icon::Plus,
                 ui::ButtonStyle::Secondary, true)
          .on_click(ui::update_on_click(
              weak, [&row](Settings& v, SettingsCx& c) { begin_add_model(v, row, c); }))));
}

}  // namespace orvix_desktop::settings
