// What the summary tab of a past call may offer when no summary job runs for it: start one now,
// ask for a language model first, ask for the speech model that transcribes the recording, or
// nothing at all.
//
// Usage (main thread, inside an update of the Summaries entity, since it may start a key read):
//   app.update(summaries_entity(app), [&](Summaries& s, kit::Context<Summaries>& cx) {
//     readiness = summary_readiness(s, call, cx);
//   });
#pragma once

#include <cstdint>
#include <optional>

#include "apps/desktop/src/state/summaries/summaries.h"
#include "core/models/speech_model.h"
#include "core/store/history.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::summaries {

struct SummaryReadiness {
  // KeyUnknown: the provider's key is still being read from the keyring; nothing is offered
  // until it is in.
  enum class Kind : std::uint8_t {
    Ready,
    NothingToSummarize,
    NoSummarizer,
    NeedsSpeechModel,
    KeyUnknown
  };
  Kind kind = Kind::NothingToSummarize;
  // NeedsSpeechModel: the model that would transcribe the recording.
  std::optional<orvix_core::models::SpeechModel> speech_model;
};

// Reads the Shell's summary and transcription settings, the provider key states (a first ask
// starts a read; the readiness is KeyUnknown until it is in) and the Models entity, when one
// exists.
[[nodiscard]] SummaryReadiness summary_readiness(Summaries& summaries,
                                                 const orvix_core::store::HistoryItem& call,
                                                 kit::Context<Summaries>& cx);

}  // namespace orvix_desktop::summaries
