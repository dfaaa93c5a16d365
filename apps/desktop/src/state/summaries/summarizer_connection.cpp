/*
 * Resolves the stored summary settings into a connection for one request. summarizer_in_use picks
 * a model setup's id, find_summarizer_model turns that id into a provider row, model and cleaned
 * address, and build_summarizer_connection joins these with an API key. load_provider_key fetches
 * that key separately, because it may block on the credential store. Each step reports "nothing"
 * as an empty optional, and the caller decides what that means.
 */
#include "apps/desktop/src/state/summaries/summarizer_connection.h"

#include <utility>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "core/text/white_space.h"

namespace orvix_desktop::summaries {

namespace summarize = orvix_core::summarize;
namespace store = orvix_core::store;

std::optional<std::uint64_t> summarizer_in_use(const store::SummarySettings& settings) {
  // The stored id is trusted only while some provider still holds it; an id whose setup was
  // removed falls through to the default below.
  if (settings.summarizer) {
    for (const auto& provider : settings.providers) {
      for (const auto& setup : provider.models) {
        if (setup.id == *settings.summarizer) return setup.id;
      }
    }
  }
  // With a first provider that has no models and a second that holds setups 7 and 9, this gives 7.
  for (const auto& provider : settings.providers) {
    if (!provider.models.empty()) return provider.models.front().id;
  }
  return std::nullopt;
}

std::optional<FoundSummarizer> find_summarizer_model(
    std::span<const store::ConnectedProvider> providers, std::uint64_t id) {
  for (const auto& provider : providers) {
    const summarize::LlmProvider* row = summarize::provider_by_id(provider.id);
    // summarizer_in_use does not consult the catalogue, so an id it returns can still find nothing
    // here when its provider is unknown.
    if (row == nullptr || provider.models.empty()) continue;
    for (const auto& setup : provider.models) {
      if (setup.id != id) continue;
      // Blank input is replaced before the slashes are cut, so the catalogue's address is cleaned
      // too: " host/v1// " becomes "host/v1".
      std::string base(orvix_core::text::trim_white_space(provider.base_url));
      if (base.empty()) base = std::string(row->default_base_url);
      while (!base.empty() && base.back() == '/') base.pop_back();
      return FoundSummarizer{row, setup.model, setup.effort, setup.id, std::move(base)};
    }
  }
  return std::nullopt;
}

summarize::ProviderConnection build_summarizer_connection(const FoundSummarizer& found,
                                                          std::optional<std::string> api_key) {
  return summarize::ProviderConnection{
      .base_url = found.base_url,
      .model = std::string(orvix_core::text::trim_white_space(found.model)),
      .api_key = std::move(api_key),
      .effort = found.effort,
      .style = found.provider->style,
  };
}

std::optional<std::string> load_provider_key(orvix_linux::credentials::CredentialStore& store,
                                             std::string_view provider_id,
                                             std::string_view base_url) {
  // Keys are kept under the origin of the address they serve; a "custom" key, whose address
  // the user may change, under one target with its address in front of it, so that after a
  // change the card can tell that it must be saved again (it is never sent to the new host).
  const auto origin = summarize::parse_api_address(base_url);
  // The view may point into `origin`, which therefore has to stay alive until the read below is
  // done.
  const std::string_view target_address = provider_id == "custom" ? std::string_view()
                                          : origin                ? std::string_view(*origin)
                                                                  : base_url;
  auto read = credentials::read_llm_credential(store, provider_id, target_address);
  // A store that fails and a store without the key look the same to the caller.
  if (!read || !*read) return std::nullopt;
  if (provider_id != "custom") return (*read)->key;
  // A "custom" key is withheld unless its entry names an address and that equals the current
  // origin. One saved for host A gives nothing once the settings point at host B, nor when the
  // current address does not parse.
  if (!(*read)->address || !origin || *(*read)->address != *origin) return std::nullopt;
  return (*read)->key;
}

std::string effort_label(std::string_view effort) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"none", "No thinking"}, {"minimal", "Minimal"},  {"low", "Low"}, {"medium", "Medium"},
      {"high", "High"},        {"xhigh", "Extra high"}, {"max", "Max"}};
  for (const auto& [id, label] : kLabels) {
    if (id == effort) return std::string(label);
  }
  // An id missing from the table is shown as it is, so a new effort level needs no change here to
  // be displayed.
  return std::string(effort);
}

}  // namespace orvix_desktop::summaries
