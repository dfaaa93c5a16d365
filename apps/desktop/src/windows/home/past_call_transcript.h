// The Transcript tab of a past call: its events and transcript lines as one timeline between
// "Call started" and "Call ended" (past_call_timeline.h), and the recording bar under it, which
// plays the call's recordings: play and pause, 100 seek segments over the recording played, its
// position and length, and the lines heard in a recording start it there. While it plays, the
// line being said carries the "said" marker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "apps/desktop/src/windows/home/recording_playback.h"
#include "core/store/history.h"
#include "platform/kit/elements/element.h"

namespace kit {
class App;
}

namespace orvix_desktop::home {

// What the bar's presses do; each may be empty (the press then does nothing).
struct RecordingBarHandlers {
  // Plays or pauses `recording`.
  std::function<void(kit::App&, const orvix_core::store::RecordingFile& recording)> toggle;
  // Moves `recording` to `ms` from its start and plays it.
  std::function<void(kit::App&, const orvix_core::store::RecordingFile& recording,
                     std::int64_t ms)>
      seek;
};

// `playing`: the playback of one of the call's recordings, when there is one.
[[nodiscard]] kit::Element render_past_call_transcript(
    const orvix_core::store::HistoryItem& call, std::string_view own_name,
    const std::optional<PlaybackLook>& playing = std::nullopt,
    const RecordingBarHandlers& handlers = {});

// `recordings` is not empty. The bar shows the recording played, else the first one.
[[nodiscard]] kit::Element render_recording_bar(
    const std::vector<orvix_core::store::RecordingFile>& recordings,
    const std::optional<PlaybackLook>& playing = std::nullopt,
    const RecordingBarHandlers& handlers = {});

}  // namespace orvix_desktop::home
