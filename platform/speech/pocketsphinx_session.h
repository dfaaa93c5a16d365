// One pocketsphinx decoder as a `DecodingSession`: a whole utterance decoded in one pass, or
// an utterance decoded piece by piece as it grows.
#pragma once

#include <memory>

#include "platform/speech/engine.h"

struct ps_decoder_s;

namespace speech {

// Takes `decoder`, its search set, and the hold on the library made for it: the session frees
// the one and releases the other when it goes, and so does a failure here. None when the
// decoder's own front end could not be made a second time (see the session's live decode).
[[nodiscard]] std::unique_ptr<DecodingSession> make_pocketsphinx_session(ps_decoder_s* decoder);

}  // namespace speech
