/*
 * Combines several field-trial providers into one, where the order of the list decides which
 * answer wins.
 */
#include "brenthal/src/runtime/field_trials.h"

namespace brenthal {

CompositeFieldTrials::CompositeFieldTrials(
    std::vector<std::unique_ptr<CopyableFieldTrials>> providers)
    : providers_(std::move(providers)) {}

std::string CompositeFieldTrials::Lookup(absl::string_view key) const {
  // An empty answer passes the key on, so a provider cannot override a later one with empty text.
  for (const auto& provider : providers_)
    if (auto value = provider->Lookup(key); !value.empty()) return value;
  return "";
}

std::unique_ptr<CopyableFieldTrials> CompositeFieldTrials::copy() const {
  std::vector<std::unique_ptr<CopyableFieldTrials>> copies;
  for (const auto& provider : providers_) copies.push_back(provider->copy());
  return std::make_unique<CompositeFieldTrials>(std::move(copies));
}

}  // namespace brenthal
