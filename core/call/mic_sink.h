// The call's processed-audio distribution point (`AudioTap`) and the process-wide microphone-sink
// slot that names the tap of the call whose microphone is on.
//
//   auto tap = std::make_shared<AudioTap>();        // one per call: `EngineState::mic_sink`
//   set_current_mic_sink(tap, true);                // the microphone of this call is on
//   set_current_mic_sink(tap, false);               // off: clears the slot only if it holds `tap`
//   if (auto sink = current_mic_sink_nowait()) ...  // the capture thread's read; never waits
//
// `AudioTap` is the seam to the audio tap module, which keeps a tap's subscribers and hands
// them the captured and the remote voices; the engine keeps one tap per call and tells taps
// apart only by identity (the shared object, never its contents).
//
// Threads: any. Lock order: the engine state lock first, then the slot's lock (taken inside
// `set_current_mic_sink`); nothing takes them the other way round. A tap released by the slot
// is released after its lock is let go.
#pragma once

#include <memory>

namespace orvix_core::call {

// One call's processed-audio distribution point. Owned jointly by the call's state, the slot
// while that call's microphone is on, and every subscription of the audio tap module.
class AudioTap {
 public:
  AudioTap() = default;
  AudioTap(const AudioTap&) = delete;
  AudioTap& operator=(const AudioTap&) = delete;
};

// With `on`, makes `sink` the current microphone sink (the previous one is released); without,
// clears the slot only when it holds this very `sink`. A null `sink` with `on` clears the slot.
void set_current_mic_sink(const std::shared_ptr<AudioTap>& sink, bool on);

// The current microphone sink, or null when there is none or the slot is busy right now (the
// capture thread then drops its frame rather than wait).
[[nodiscard]] std::shared_ptr<AudioTap> current_mic_sink_nowait();

}  // namespace orvix_core::call
