// A catalogue of two downloadable speech models and a voice-activity model, as a model host
// would publish them (Parakeet v3, Qwen3-ASR, Silero VAD, with their real sizes, digests and
// languages), for tests of choosing, downloading and naming models. The program never offers
// it: its engine runs neither speech model.
#pragma once

#include "core/models/speech_model.h"

namespace orvix_core::models {

[[nodiscard]] const Catalogue& sample_catalogue();

}  // namespace orvix_core::models
