// Which call's microphone is on: the microphone path's tap (brenthal's capture_switches.h)
// names the `AudioTap` of that call, and hands it the processed frames while it has subscribers.
//
//   auto tap = std::make_shared<AudioTap>();        // one per call: `EngineState::mic_sink`
//   set_current_mic_sink(switches, tap, true);      // the microphone of this call is on
//   set_current_mic_sink(switches, tap, false);     // off: clears the tap only if it is `tap`
//
// The switches belong to the connector's microphone path, which the calls of a process share
// (the media bridge has one microphone): the newest microphone on is the current one. Without
// a current tap the capture thread hands libwebrtc silence.
//
// Threads: any. Lock order: the engine state lock first, then the switches' setter lock (taken
// inside `set_current_mic_sink`); nothing takes them the other way round. A tap released by
// the switches is released after that lock is let go.
#pragma once

#include <memory>

#include "core/call/audio_tap.h"

namespace brenthal {
class CaptureSwitches;
}

namespace orvix_core::call {

// With `on`, makes `sink` the current microphone sink (the previous one is released); without,
// clears the tap only when it holds this very `sink`. A null `sink` with `on` clears it.
void set_current_mic_sink(brenthal::CaptureSwitches& switches,
                          const std::shared_ptr<AudioTap>& sink, bool on);

// The current microphone sink of `switches`, or null.
[[nodiscard]] std::shared_ptr<AudioTap> current_mic_sink(const brenthal::CaptureSwitches& switches);

}  // namespace orvix_core::call
