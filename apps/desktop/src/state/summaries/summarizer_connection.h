// From the stored summary settings to what one provider request needs: the summarizer in use,
// its provider row and address, the API key that serves that address, and effort labels.
// Pure apart from `load_provider_key`, which asks the credential store (it may block: call it
// off the main thread).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/store/settings.h"
#include "core/summarize/catalogue.h"
#include "core/summarize/transport.h"
#include "platform/linux/credentials/credential_store.h"

namespace orvix_desktop::summaries {

struct FoundSummarizer {
  const orvix_core::summarize::LlmProvider* provider = nullptr;
  std::string model;                  // as stored
  std::optional<std::string> effort;  // as stored
  std::uint64_t id = 0;
  std::string base_url;  // trimmed, the catalogue's when blank, without trailing "/"
};

// The ModelSetup id that writes summaries: the stored one when some provider holds it, else the
// first ModelSetup of the first provider that has one; nothing without any.
[[nodiscard]] std::optional<std::uint64_t> summarizer_in_use(
    const orvix_core::store::SummarySettings& settings);

// The ModelSetup with `id` under a provider the catalogue knows, or nothing.
[[nodiscard]] std::optional<FoundSummarizer> find_summarizer_model(
    std::span<const orvix_core::store::ConnectedProvider> providers, std::uint64_t id);

// The request's connection; `api_key` comes from `load_provider_key`.
[[nodiscard]] orvix_core::summarize::ProviderConnection build_summarizer_connection(
    const FoundSummarizer& found, std::optional<std::string> api_key);

// The provider's key for `base_url` (stored under that address's origin). A "custom" key serves
// only the address it was saved for.
[[nodiscard]] std::optional<std::string> load_provider_key(
    orvix_linux::credentials::CredentialStore& store, std::string_view provider_id,
    std::string_view base_url);

// "No thinking", "Minimal", ... "Max"; an unknown id comes back unchanged.
[[nodiscard]] std::string effort_label(std::string_view effort);

}  // namespace orvix_desktop::summaries
