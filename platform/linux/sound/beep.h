// A short notification chime played through PulseAudio (or PipeWire's PulseAudio server).
//
//   orvix_linux::sound::play_beep();   // returns at once; the sound plays on its own thread
//
// At most one chime plays at a time: a call while one plays is dropped. A failure to reach the
// sound server is logged at debug level and otherwise ignored. The thread "orvix-beep" is joined
// when the process ends. Callable from any thread.
#pragma once

namespace orvix_linux::sound {

void play_beep();

}  // namespace orvix_linux::sound
