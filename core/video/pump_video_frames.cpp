/*
 * Takes frames one at a time until the stream gives none, then closes it; without a sink, frames
 * are still taken and dropped.
 */
#include "core/video/pump_video_frames.h"

namespace orvix_core::video {

runtime::Awaitable<void> pump_video_frames(std::shared_ptr<livekit::VideoFrameStream> stream,
                                           SharedVideoSink sink) {
  if (!stream) co_return;
  while (true) {
    auto next = stream->next();
    std::optional<livekit::VideoFrame> frame = co_await std::move(next);
    if (!frame) break;
    if (sink && *sink) (*sink)(*frame);
  }
  stream->close();
}

}  // namespace orvix_core::video
