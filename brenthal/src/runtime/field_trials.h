// The program's field trials, and their combination, as libwebrtc's field-trial views.
//
// `ZeroPlayoutDelayFieldTrials` answers "WebRTC-ForcePlayoutDelay" with "min_ms:0,max_ms:0",
// `EnableWarpFieldTrials` answers "WebRTC-IceHandshakeDtls" with "Enabled",
// `WorkerThreadSendFieldTrials` answers "WebRTC-SendPacketsOnWorkerThread" with "Enabled" (the
// send side's transport controller and pacer run on the worker thread instead of two task
// queues of their own: fewer thread hops per packet); each compares the whole key and answers
// everything else with the empty text. `CompositeFieldTrials` asks its
// providers in order and returns the first non-empty answer. Immutable; any thread.

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/field_trials_view.h"

namespace brenthal {

class CopyableFieldTrials : public webrtc::FieldTrialsView {
 public:
  [[nodiscard]] virtual std::unique_ptr<CopyableFieldTrials> copy() const = 0;
};

// One key and the value it is answered with.
struct FieldTrial {
  std::string_view key;
  std::string_view value;
};

// Answers its trial's key with the trial's value, and every other key with the empty text.
template <const FieldTrial& kTrial>
class FixedFieldTrials final : public CopyableFieldTrials {
 public:
  std::string Lookup(absl::string_view key) const override {
    return key == absl::string_view(kTrial.key.data(), kTrial.key.size())
               ? std::string(kTrial.value)
               : std::string();
  }
  std::unique_ptr<CopyableFieldTrials> copy() const override {
    return std::make_unique<FixedFieldTrials>();
  }
};

inline constexpr FieldTrial kZeroPlayoutDelay{"WebRTC-ForcePlayoutDelay", "min_ms:0,max_ms:0"};
inline constexpr FieldTrial kEnableWarp{"WebRTC-IceHandshakeDtls", "Enabled"};
inline constexpr FieldTrial kWorkerThreadSend{"WebRTC-SendPacketsOnWorkerThread", "Enabled"};

using ZeroPlayoutDelayFieldTrials = FixedFieldTrials<kZeroPlayoutDelay>;
using EnableWarpFieldTrials = FixedFieldTrials<kEnableWarp>;
using WorkerThreadSendFieldTrials = FixedFieldTrials<kWorkerThreadSend>;

class CompositeFieldTrials final : public CopyableFieldTrials {
 public:
  explicit CompositeFieldTrials(std::vector<std::unique_ptr<CopyableFieldTrials>> providers);
  std::string Lookup(absl::string_view key) const override;
  std::unique_ptr<CopyableFieldTrials> copy() const override;
  [[nodiscard]] size_t size() const { return providers_.size(); }

 private:
  const std::vector<std::unique_ptr<CopyableFieldTrials>> providers_;
};

}  // namespace brenthal
