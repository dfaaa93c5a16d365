/*
 * Puts the caller's frames on libwebrtc's clock, fits them to what the sinks ask for and
 * broadcasts them. VideoTrackSource only forwards; InternalSource does the work in push, holding
 * one mutex from the timestamp translation to the delivery. Raw frames pass through the adapter,
 * which may drop them, and are then scaled or converted as needed, while pre-encoded frames go
 * straight to deliver. An installed packet trailer hears of a frame before the sinks do.
 */
#include "brenthal/src/source/video_track_source.h"

#include <mutex>

#include "api/make_ref_counted.h"
#include "api/video/video_frame.h"
#include "brenthal/src/crypto/packet_trailer.h"
#include "brenthal/src/video/encoded_video_frame_buffer_native.h"
#include "brenthal/src/video/video_frame.h"
#include "media/base/adapted_video_track_source.h"
#include "rtc_base/time_utils.h"
#include "rtc_base/timestamp_aligner.h"

namespace brenthal {

class VideoTrackSource::InternalSource : public rtc::AdaptedVideoTrackSource {
 public:
  // The 4 is the alignment asked of the base class: the widths and heights its adapter picks are
  // multiples of 4.
  InternalSource(VideoResolution resolution, bool is_screencast)
      : rtc::AdaptedVideoTrackSource(4), resolution_(resolution), is_screencast_(is_screencast) {}

  SourceState state() const override { return kLive; }
  bool remote() const override { return false; }
  bool is_screencast() const override { return is_screencast_; }
  absl::optional<bool> needs_denoising() const override { return false; }

  bool push(const webrtc::VideoFrame& frame, const std::optional<CapturedFrameMetadata>& m) {
    std::lock_guard lock(mutex_);
    // The aligner estimates the offset between the capture clock and rtc::TimeMicros from
    // successive frames, so each push feeds it, even one whose frame the adapter then drops.
    const int64_t aligned = aligner_.TranslateTimestamp(frame.timestamp_us(), rtc::TimeMicros());
    // Stored under the aligned time, the same value deliver puts on the outgoing frame, not under
    // the caller's own timestamp.
    if (m && trailer_) {
      trailer_->store_frame_metadata(aligned, m->user_timestamp, m->frame_id, m->user_data);
    }
    auto buffer = frame.video_frame_buffer();
    // One zero replaces both values: 1280x0 with a first buffer of 640x480 becomes 640x480. The
    // size is that of the buffer before adaptation, and later frames leave it alone once both
    // values are set.
    if (resolution_.width == 0 || resolution_.height == 0) {
      resolution_ = {static_cast<uint32_t>(buffer->width()),
                     static_cast<uint32_t>(buffer->height())};
    }
    const uint64_t user_timestamp = m ? m->user_timestamp : 0;
    const uint32_t frame_id = m ? m->frame_id : 0;
    // The running number advances for pre-encoded frames only, so raw frames pushed in between
    // leave no gaps in it.
    if (auto* encoded = EncodedVideoFrameBuffer::from(buffer.get())) {
      // Pre-encoded video: no adaptation, scaling or conversion.
      encoded->stamp(reinterpret_cast<uintptr_t>(this), next_frame_number_++);
      deliver(buffer, frame.rotation(), aligned, user_timestamp, frame_id);
      return true;
    }
    int width = 0;
    int height = 0;
    int crop_width = 0;
    int crop_height = 0;
    int crop_x = 0;
    int crop_y = 0;
    // Yields the crop rectangle within the input and the size to scale it to. A refused frame
    // returns before deliver, so no publish timing is reported for it.
    if (!AdaptFrame(buffer->width(), buffer->height(), aligned, &width, &height, &crop_width,
                    &crop_height, &crop_x, &crop_y)) {
      return false;
    }
    if (width != frame.width() || height != frame.height()) {
      buffer = buffer->CropAndScale(crop_x, crop_y, crop_width, crop_height, width, height);
    }
    // The base class's OnFrame does the turning, and only on I420 buffers, so other formats are
    // converted first.
    if (apply_rotation() && frame.rotation() != webrtc::kVideoRotation_0) {
      buffer = buffer->ToI420();
    }
    deliver(buffer, frame.rotation(), aligned, user_timestamp, frame_id);
    return true;
  }

  VideoResolution resolution() const {
    std::lock_guard lock(mutex_);
    return resolution_;
  }

  // Takes effect from the next push, as the lock waits for one in progress.
  void set_trailer(std::shared_ptr<PacketTrailerHandler> handler) {
    std::lock_guard lock(mutex_);
    trailer_ = std::move(handler);
  }

 private:
  // Hands a frame to the sinks, first telling the trailer when it left. Runs under mutex_.
  void deliver(const rtc::scoped_refptr<webrtc::VideoFrameBuffer>& buffer,
               webrtc::VideoRotation rotation, int64_t at_us, uint64_t user_timestamp,
               uint32_t frame_id) {
    // Reported before OnFrame because OnFrame runs the sinks before it returns. A frame pushed
    // without metadata reports 0 for both its user timestamp and its frame id.
    if (trailer_) trailer_->report_publish_timing(0, user_timestamp, frame_id);
    OnFrame(webrtc::VideoFrame::Builder()
                .set_video_frame_buffer(buffer)
                .set_rotation(rotation)
                .set_timestamp_us(at_us)
                .build());
  }

  mutable std::mutex mutex_;
  rtc::TimestampAligner aligner_;                  // guarded by mutex_
  VideoResolution resolution_;                     // guarded by mutex_
  std::shared_ptr<PacketTrailerHandler> trailer_;  // guarded by mutex_
  uint64_t next_frame_number_ = 0;                 // guarded by mutex_; pre-encoded frames
  const bool is_screencast_;
};

VideoTrackSource::VideoTrackSource(VideoResolution resolution, bool is_screencast) {
  auto source = rtc::make_ref_counted<InternalSource>(resolution, is_screencast);
  source_ = NativeRef<InternalSource>(source.get());
}

VideoTrackSource::~VideoTrackSource() = default;

bool VideoTrackSource::on_captured_frame(const VideoFrame& frame,
                                         const std::optional<CapturedFrameMetadata>& metadata) {
  return source_->push(frame.native(), metadata);
}

void VideoTrackSource::set_packet_trailer_handler(std::shared_ptr<PacketTrailerHandler> handler) {
  source_->set_trailer(std::move(handler));
}

VideoResolution VideoTrackSource::video_resolution() const { return source_->resolution(); }

webrtc::VideoTrackSourceInterface* VideoTrackSource::native() const { return source_.get(); }

std::shared_ptr<VideoTrackSource> new_video_track_source(VideoResolution resolution,
                                                         bool is_screencast) {
  return std::make_shared<VideoTrackSource>(resolution, is_screencast);
}

}  // namespace brenthal
