// The call's processed-audio distribution point (`AudioTap`) and the process-wide microphone-sink
// slot that names the tap of the call whose microphone is on.
//
//   auto tap = std::make_shared<AudioTap>();        // one per call: `EngineState::mic_sink`
//   set_current_mic_sink(tap, true);                // the microphone of this call is on
//   set_current_mic_sink(tap, false);               // off: clears the slot only if it holds `tap`
//   if (auto sink = current_mic_sink_nowait()) ...  // the capture thread's read; never waits
//
// The engine keeps one tap (audio_tap.h) per call and tells taps apart only by identity (the
// shared object, never its contents).
//
// Threads: any. Lock order: the engine state lock first, then the slot's lock (taken inside
// `set_current_mic_sink`); nothing takes them the other way round. A tap released by the slot
// is released after its lock is let go.
#pragma once

#include <memory>

#include "core/call/audio_tap.h"

namespace orvix_core::call {

// With `on`, makes `sink` the current microphone sink (the previous one is released); without,
// clears the slot only when it holds this very `sink`. A null `sink` with `on` clears the slot.
void set_current_mic_sink(const std::shared_ptr<AudioTap>& sink, bool on);

// The current microphone sink, or null when there is none or the slot is busy right now (the
// capture thread then drops its frame rather than wait).
[[nodiscard]] std::shared_ptr<AudioTap> current_mic_sink_nowait();

}  // namespace orvix_core::call
