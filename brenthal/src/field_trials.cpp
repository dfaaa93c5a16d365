/*
 * Field-trial providers that each answer one fixed key, and a composite that asks its providers in
 * turn, so that several overrides can be handed over as one object.
 */
#include "brenthal/src/field_trials.h"

namespace brenthal {

std::string ZeroPlayoutDelayFieldTrials::Lookup(absl::string_view key) const {
  return key == "WebRTC-ForcePlayoutDelay" ? "min_ms:0,max_ms:0" : "";
}

std::unique_ptr<CopyableFieldTrials> ZeroPlayoutDelayFieldTrials::copy() const {
  return std::make_unique<ZeroPlayoutDelayFieldTrials>();
}

std::string EnableWarpFieldTrials::Lookup(absl::string_view key) const {
  return key == "WebRTC-IceHandshakeDtls" ? "Enabled" : "";
}

std::unique_ptr<CopyableFieldTrials> EnableWarpFieldTrials::copy() const {
  return std::make_unique<EnableWarpFieldTrials>();
}

std::string WorkerThreadSendFieldTrials::Lookup(absl::string_view key) const {
  return key == "WebRTC-SendPacketsOnWorkerThread" ? "Enabled" : "";
}

std::unique_ptr<CopyableFieldTrials> WorkerThreadSendFieldTrials::copy() const {
  return std::make_unique<WorkerThreadSendFieldTrials>();
}

CompositeFieldTrials::CompositeFieldTrials(
    std::vector<std::unique_ptr<CopyableFieldTrials>> providers)
    : providers_(std::move(providers)) {}

std::string CompositeFieldTrials::Lookup(absl::string_view key) const {
  // The first non-empty answer wins, so the order of the vector decides when two providers answer
  // the same key; an empty answer passes the question on to the next.
  for (const auto& provider : providers_)
    if (auto value = provider->Lookup(key); !value.empty()) return value;
  return "";
}

std::unique_ptr<CopyableFieldTrials> CompositeFieldTrials::copy() const {
  std::vector<std::unique_ptr<CopyableFieldTrials>> copies;
  // Copies each provider through its own copy(), as a unique_ptr cannot be shared, and in the same
  // order, which keeps Lookup's precedence.
  for (const auto& provider : providers_) copies.push_back(provider->copy());
  return std::make_unique<CompositeFieldTrials>(std::move(copies));
}

}  // namespace brenthal
