// A provider's models in the settings window: fetching its model list, testing a model set-up,
// and the choices of a set-up's row (summarizer, effort, replacement, removal). See
// provider_setup.h for how the operations meet the store and the view. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/windows/settings/provider_setup_state.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "core/store/settings.h"
#include "core/summarize/catalogue.h"
#include "core/summarize/transport.h"

namespace orvix_desktop::settings {

using orvix_core::summarize::ListedModel;
using orvix_core::summarize::LlmProvider;
using settings::Settings;
using SettingsCx = kit::Context<Settings>;

// The stored provider with `id`, or null.
[[nodiscard]] const orvix_core::store::ConnectedProvider* stored_provider(
    const orvix_core::store::SummarySettings& summaries, std::string_view id);
// Stores the typed "custom" address when it differs from the stored one, and forgets what was
// listed or tested at the old one.
void apply_custom_address(Settings& view, SettingsCx& cx);

// ---- listing
// The provider's fetched models; nothing when it was not listed, its listing failed or is empty.
[[nodiscard]] std::optional<std::span<const ListedModel>> listed_models_for(
    const Settings& view, std::string_view provider_id);
// Lists the provider's models. By hand ("List all models…") it also opens the full list, and
// an existing list is shown without asking again. Without an address nothing is asked.
void list_provider_models(Settings& view, const LlmProvider& row, bool by_hand, SettingsCx& cx);
// What a listing brings back: efforts the listed models no longer take go back to the default.
void store_model_listing(Settings& view, const LlmProvider& row, ModelListing listing,
                         SettingsCx& cx);
// Drops the provider's list, its marks and a running listing, so it may be listed again.
void forget_provider_listing(Settings& view, std::string_view provider_id);
// The set-ups of `setups` whose chosen effort their listed model says it does not take.
[[nodiscard]] std::vector<std::uint64_t> efforts_no_longer_offered(
    std::span<const orvix_core::store::ModelSetup> setups, std::span<const ListedModel> listed);

// ---- tests
// Asks the set-up's model for one word; a second press cancels the first test.
void test_model_setup(Settings& view, std::uint64_t setup_id, SettingsCx& cx);
// Passed, or Failed with the error and its causes as one text.
void store_test_result(Settings& view, std::uint64_t setup_id,
                       const orvix_core::summarize::LlmResult<void>& outcome, SettingsCx& cx);
void forget_model_test(Settings& view, std::uint64_t setup_id);
void forget_ids(Settings& view, std::span<const std::uint64_t> setup_ids);
// Forgets the tests of every set-up stored under the provider.
void reset_model_tests(Settings& view, std::string_view provider_id, kit::App& app);

// ---- a set-up's row
void choose_summarizer(Settings& view, std::uint64_t setup_id, SettingsCx& cx);
void choose_effort(Settings& view, std::uint64_t setup_id, std::string effort, SettingsCx& cx);
void clear_effort(Settings& view, std::uint64_t setup_id, SettingsCx& cx);
void remove_model_setup(Settings& view, std::uint64_t setup_id, SettingsCx& cx);
// Another model for the set-up (same id, so it stays the summarizer); an effort the new model
// does not take goes back to the default.
void replace_model(Settings& view, const LlmProvider& row, std::uint64_t setup_id,
                   std::string model, SettingsCx& cx);

}  // namespace orvix_desktop::settings
