// A video view: what a Member or Screen keeps for one picture it shows.
//
//   auto [view, sink] = open_video_view(app, "alice/camera", VideoPacing::Display, source,
//                                       [weak](kit::App& app) { notify weak member });
//   view.watch = engine.watch_remote_video(track, sink);
//   member.camera = std::move(view);
//
// The engine delivers frames into the sink on its own threads; the sink keeps the newest frame
// and raises a one-slot signal; the view's repaint task turns each signal, on the main thread,
// into one notify of the entity when the frame is the first or of a new size, and otherwise
// into a repaint of the live canvases showing the sink (App::live_content_changed), which leaves
// the entity's views unrendered; a burst of frames costs one repaint. Dropping the view cancels
// the repaint task and drops the engine's watch, which ends the feeding; the sink goes with its
// last reference.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/kit/window_system/display.h"
#include "platform/kit/async/task.h"

namespace livekit {
class RemoteTrack;
}

namespace kit {
class App;
}

namespace orvix_desktop::call {

// The engine's feeding of frames into one sink; dropping it stops the feeding.
class VideoWatch {
 public:
  virtual ~VideoWatch() = default;
};

struct VideoView {
  std::string identity;  // whose picture: the sharer or the member; empty for the user's own
  std::string track;     // the remote track's id; empty for the user's own views
  std::shared_ptr<livekit::RemoteTrack> source;  // none for the user's own views
  kit::TaskHandle<void> repaint;
  std::shared_ptr<video::VideoSink> sink;
  std::unique_ptr<VideoWatch> watch;  // attached by the caller after opening
  // The quality level (0 low, 1 medium, 2 high) last asked of the engine; none at opening.
  std::optional<std::uint8_t> requested_quality;
};

enum class VideoPacing : std::uint8_t {
  Display,       // at most one frame per refresh of the fastest display
  ScreenPreview  // the user's own screen preview: at most about 15 frames a second
};

// The least time between two frames a view converts; a frame that comes sooner after the last
// one converted is dropped before it is converted. For Display, three quarters of the fastest
// display's refresh (a frame a little early, for the network's jitter, still falls on the next
// refresh; no display shows two frames in one refresh), and zero (every frame) when no display
// says how fast it refreshes.
[[nodiscard]] std::chrono::nanoseconds frame_interval(VideoPacing pacing,
                                                      const std::vector<kit::Display>& displays);

// Opens a view: the sink named `label`, and a repaint task on the app's executor that runs
// `notify_owner` for each signal of a first frame or a new frame size until the sink is gone.
// Returns the view (no watch yet) and a second reference to its sink for the engine.
[[nodiscard]] std::pair<VideoView, std::shared_ptr<video::VideoSink>> open_video_view(
    kit::App& app, std::string label, VideoPacing pacing,
    std::shared_ptr<livekit::RemoteTrack> source, std::function<void(kit::App&)> notify_owner);

// The newest frame of a video that has one; nothing before its first frame.
[[nodiscard]] std::optional<video::NewestFrame> shown_frame(const VideoView& video);
[[nodiscard]] std::optional<video::NewestFrame> shown_frame(const std::optional<VideoView>& video);

}  // namespace orvix_desktop::call
