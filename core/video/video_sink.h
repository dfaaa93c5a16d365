// The desktop's receiver of video frames: the self view of the local camera and the tiles of
// remote video.
//
// Handed to the engine as a shared callback. It is called with one frame by reference (I420:
// the captured buffer itself for the user's own camera and screen, the decoder's own buffer for
// remote video watched in the shared form, tightly packed planes otherwise; livekit::i420_planes
// reads any of them), on the camera thread for the local camera, the capture thread for the
// screen preview and on an engine runtime worker for remote video, so it is safe to call from
// several threads and returns quickly. It never reports a failure, may skip frames, and keeps
// nothing of the frame after it returns (a kept shared frame would hold the decoder's buffer).
#pragma once

#include <functional>
#include <memory>

#include "platform/livekit/track.h"

namespace orvix_core::video {

using VideoSink = std::function<void(const livekit::VideoFrame&)>;
using SharedVideoSink = std::shared_ptr<const VideoSink>;

}  // namespace orvix_core::video
