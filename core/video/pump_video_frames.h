// The task that shows a remote video track: hands every frame of the room client's stream to
// the desktop's video sink.
//
//   auto stream = track->open_video(executor, 1);       // at most one frame waits
//   auto handle = context->tasks.spawn(video::pump_video_frames(stream, sink));
//   ...  handle.abort();                                 // a new stream for the same view
//
// Runs on the engine runtime; the sink is called on its worker, one frame at a time. Ends when
// the stream ends (the track went away) or when aborted, releasing the stream (which detaches
// it from the track) and the sink.
#pragma once

#include <memory>

#include "core/runtime/asio.h"
#include "core/video/video_sink.h"

namespace orvix_core::video {

[[nodiscard]] runtime::Awaitable<void> pump_video_frames(
    std::shared_ptr<livekit::VideoFrameStream> stream, SharedVideoSink sink);

}  // namespace orvix_core::video
