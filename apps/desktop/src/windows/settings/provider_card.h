// The card of one connected language-model provider on the settings window's Summaries page:
// its key (masked field, "Save key", "Remove key", the line saying a "custom" key must be saved
// again for a new address), the "custom" address, one row per model set-up and the add-model
// form. Built from the settings view, the store and the cached key state at every render; the
// only thing a render makes is a provider's missing key field. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/settings/provider_setup.h"
#include "core/store/settings.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::settings {

// Whether a set-up's model is among those the provider lists, and what could replace it.
struct ListingVerdict {
  bool listed = true;
  std::optional<std::string> replacement;  // unlisted only
};

[[nodiscard]] kit::Element render_provider_card(
    Settings& view, const LlmProvider& row, const orvix_core::store::ConnectedProvider& provider,
    std::optional<std::uint64_t> summarizer, kit::Window& window, SettingsCx& cx);

[[nodiscard]] kit::Element render_model_setup_row(const Settings& view, const LlmProvider& row,
                                                  const orvix_core::store::ModelSetup& setup,
                                                  bool is_summarizer, const ListingVerdict& verdict,
                                                  kit::WeakEntity<Settings> weak);

// The add-model form of the provider whose form is open.
[[nodiscard]] kit::Element render_add_model_form(
    const Settings& view, const LlmProvider& row,
    const orvix_core::store::ConnectedProvider& provider, kit::Window& window, SettingsCx& cx);

// The ids the form offers as chips, in order, after the typed filter and without set-up models;
// all of them (the form shows at most 40), and whether a typed filter applied.
struct OfferedChips {
  std::vector<std::string> ids;
  bool filtered = false;
};
[[nodiscard]] OfferedChips offered_chips(const Settings& view, const LlmProvider& row,
                                         const orvix_core::store::ConnectedProvider& provider,
                                         std::string_view typed);

}  // namespace orvix_desktop::settings
