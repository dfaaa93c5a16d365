// The home window's playback of a past call's recording: the bar's play, seek and "said"
// presses, and the look of the playback the page renders. One recording plays at a time; a
// change of page stops it.
//
// Main thread, inside updates of the Home.
#pragma once

#include <cstdint>
#include <optional>

#include "apps/desktop/src/windows/home/past_call_transcript.h"
#include "apps/desktop/src/windows/home/recording_playback.h"
#include "core/store/history.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/entity.h"

namespace orvix_desktop::home {

struct Home;

// Plays `recording`, or pauses it while it plays.
void toggle_past_call_playback(Home& home, const orvix_core::store::RecordingFile& recording,
                               kit::Context<Home>& cx);
// Plays `recording` from `ms`.
void seek_past_call_playback(Home& home, const orvix_core::store::RecordingFile& recording,
                             std::int64_t ms, kit::Context<Home>& cx);
[[nodiscard]] std::optional<PlaybackLook> past_call_playback_look(const Home& home);
// The bar's presses, acting on the Home while it lives.
[[nodiscard]] RecordingBarHandlers past_call_bar_handlers(kit::WeakEntity<Home> home);

}  // namespace orvix_desktop::home
