// The add-model form of a provider card: the model name with "Add" and "Cancel", the offered
// models as chips (at most 40, narrowed by what is typed) and "List all models…".
#include <algorithm>
#include <cctype>
#include <utility>

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/rows.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/provider_card.h"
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

// Limits the chips drawn, not the models searched: with 55 matches, 40 are drawn and the form says
// that 15 more exist.
constexpr std::size_t kMostChips = 40;

// Works byte by byte, so letters outside ASCII in UTF-8 text are not folded as letters. The
// unsigned char parameter matters because std::tolower is undefined for negative values other than
// EOF.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool ends_with_batch(std::string_view id) { return id.ends_with(":batch"); }

}  // namespace

// Gathers the candidates first, then decides whether the typed text filters them, and last removes
// those that do not match or are already set up. The order matters: an exact name is recognised
// even when its model is set up and gets no chip.
OfferedChips offered_chips(const Settings& view, const LlmProvider& row,
                           const store::ConnectedProvider& provider, std::string_view typed) {
  std::vector<std::string> ids = offered_models(view, row);
  const auto listed = listed_models_for(view, row.id);
  // The full list counts only when it has been opened for this provider and has arrived; until
  // then the offered models stand alone.
  if (view.full_list_open.contains(std::string(row.id)) && listed) {
    for (const auto& model : *listed) {
      // The search covers ids as it grows, so a model is added once even if the full list repeats
      // it or the offered models already hold it. Offered models keep their place in front.
      if (ends_with_batch(model.id) || std::ranges::find(ids, model.id) != ids.end()) continue;
      ids.push_back(model.id);
    }
  }
  OfferedChips chips;
  // Text equal to a candidate turns the filter off. After a click on a chip has filled the field,
  // the other chips therefore stay visible instead of shrinking to that one. This comparison is
  // case-sensitive, while the filter below is not: "LARGE" still finds "model-large".
  chips.filtered = !typed.empty() && std::ranges::find(ids, typed) == ids.end();
  const std::string needle = lower(typed);
  for (std::string& id : ids) {
    if (chips.filtered && lower(id).find(needle) == std::string::npos) continue;
    if (std::ranges::find(provider.models, id, &store::ModelSetup::model) !=
        provider.models.end()) {
      continue;
    }
    // The id can be moved out because both checks on it are done and ids is not read again.
    chips.ids.push_back(std::move(id));
  }
  return chips;
}

kit::Element render_add_model_form(const Settings& view, const LlmProvider& row,
                                   const store::ConnectedProvider& provider, kit::Window& window,
                                   SettingsCx& cx) {
  kit::App& app = cx.app();
  // The click handlers hold the settings view weakly, so the element tree does not keep it alive.
  const auto weak = cx.weak_entity();
  const std::string id(row.id);
  // Trimming makes a field of blanks count as empty, which leaves the chips unfiltered, and lets a
  // name with stray spaces around it still mark its chip as chosen.
  const std::string typed(
      orvix_core::text::trim_white_space(app.read(view.model_name_input).text()));
  OfferedChips offered = offered_chips(view, row, provider, typed);

  auto form =
      kit::div()
          .flex_col()
          .gap(sizes::kSpaceSm)
          .child(
              kit::div()
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(sizes::kSpaceSm)
                  .child(settings::text_field_frame(view.model_name_input, window, app)
                             .id("model-name"))
                  .child(
                      ui::button("add-model", "Add", std::nullopt, ui::ButtonStyle::Primary, false)
                          .on_click(ui::update_on_click(
                              weak, [](Settings& v, SettingsCx& c) { add_model_setup(v, c); })))
                  .child(ui::button("add-cancel", "Cancel", std::nullopt,
                                    ui::ButtonStyle::Secondary, false)
                             .on_click(ui::update_on_click(weak, [](Settings& v, SettingsCx& c) {
                               close_add_model_form(v, c);
                             }))));

  auto chips = kit::div().flex().flex_row().flex_wrap().gap(sizes::kSpace2xs);
  const std::size_t shown = std::min(offered.ids.size(), kMostChips);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string& model = offered.ids[i];
    std::move(chips).child(
        ui::model_setup_row(kit::ElementId("offer-" + model), model, model == typed)
            .on_click([field = view.model_name_input, model](const kit::ClickEvent&, kit::Window&,
                                                             kit::App& a) {
              // A click only fills the field; the model is set up when "Add" is pressed. The
              // listener has its own copy of the name, because the offered list is local and gone
              // once this function returns.
              a.update(field,
                       [&](text_input::TextInput& t, kit::Context<text_input::TextInput>& c) {
                         t.set_text(model, c);
                       });
            }));
  }
  const bool full_open = view.full_list_open.contains(id);
  const bool listed = listed_models_for(view, id).has_value();
  // The chip is left out only when the full list is open and has arrived. If it is open but
  // neither arrived nor running, as after a failed listing, the clickable chip returns and serves
  // as a retry.
  if (!full_open || !listed) {
    if (full_open && view.listing_running.contains(id)) {
      std::move(chips).child(ui::list_models_chip("Listing\u2026"));
    } else {
      // The listener keeps row by reference, so row must outlive the elements built here.
      std::move(chips).child(
          ui::list_models_chip("List all models\u2026")
              .on_click(ui::update_on_click(weak, [&row](Settings& v, SettingsCx& c) {
                list_provider_models(v, row, true, c);
              })));
    }
  }
  std::move(form).child(std::move(chips));

  // The two notes exclude each other. An empty result without a filter gets neither, for example
  // when each offered model is already set up.
  if (offered.ids.size() > kMostChips) {
    std::move(form).child(small_text(std::to_string(offered.ids.size() - kMostChips) +
                                         " more: type part of a name to narrow the list.",
                                     palette::kTextFaint));
  } else if (offered.filtered && offered.ids.empty()) {
    std::move(form).child(
        small_text(std::string(row.label) + " lists no model like that.", palette::kTextFaint));
  }
  // A missing entry means that no result has come yet; an entry without a value holds the error
  // text. The error shows only while the full list is open.
  if (full_open) {
    const auto it = view.listings.find(id);
    if (it != view.listings.end() && !it->second) {
      std::move(form).child(
          small_text("Couldn't list the models: " + it->second.error(), palette::kAlertText));
    }
  }
  return form;
}

}  // namespace orvix_desktop::settings
