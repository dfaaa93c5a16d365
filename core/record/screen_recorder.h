// The screen side of a recording with the screen: a capture thread "record-screen" that takes
// a picture of the source at the share's frame rate, converts it to I420 at the share's size
// limit and queues it (frame_queue.h), and a video thread "record-video" that encodes the
// queued pictures into the recording's file. Neither runs on the UI thread or on the thread
// that writes the voices.
//
//   auto screen = ScreenRecorder::start(plan);   // waits until the source is made
//   auto file = open_screen_file(path, (*screen)->format());
//   (*screen)->write_into(**file, origin);        // pictures start reaching the file
//   ... (*screen)->failure() ...                  // a capture or encoder failure, any time
//   (*screen)->stop();                            // before the file is finished
//
// Pictures are taken from `write_into` on, each timed from the origin it was given (the
// instant the recording's voices start), so that the picture shown with a voice is the one
// on the screen when it was heard, however long making the encoder or starting the voices'
// thread took. A picture the queue drops leaves the one before it shown for longer; it does
// not move the next one. One thread at a time calls the methods but `failure`, which any
// thread may call. Destroying the object stops it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/record/frame_queue.h"
#include "core/record/screen_file.h"
#include "core/record/screen_source.h"

namespace orvix_core::record {

// Pictures waiting for the encoder; a second at 4 frames a second, a fifth of one at 20.
inline constexpr std::size_t kMaxQueuedFrames = 4;

struct ScreenPlan {
  std::uint32_t frame_rate = 15;   // 0 counts as 1
  std::uint32_t max_width = 2560;  // wider screens are scaled down to it
  std::int64_t max_bitrate = 0;    // bits per second; 0: no limit
  ScreenSourceMaker source;        // required
};

class ScreenRecorder {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<ScreenRecorder>, std::string> start(
      ScreenPlan plan);
  ~ScreenRecorder();
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // The video the pictures make: the source's size within the limit, even, at the rate.
  [[nodiscard]] const VideoFormat& format() const { return format_; }
  // Starts the video thread and the capture, with the pictures' times counted from `origin`;
  // `file` must outlive `stop`. Once.
  [[nodiscard]] std::expected<void, std::string> write_into(
      ScreenFile& file, std::chrono::steady_clock::time_point origin);
  [[nodiscard]] std::optional<std::string> failure() const;
  // Ends the capture, encodes what is queued, ends the video and joins both threads; gives the
  // failure, if one came. Again: nothing more happens.
  std::optional<std::string> stop();
  // Pictures the queue dropped because the encoder was behind.
  [[nodiscard]] std::uint64_t dropped() const { return queue_.dropped(); }

 private:
  ScreenRecorder() = default;
  // Waits for the origin `write_into` gives; none once stopped before it came.
  std::optional<std::chrono::steady_clock::time_point> wait_for_origin();
  void capture(ScreenSource& source, std::chrono::steady_clock::time_point origin);
  void encode(ScreenFile& file);
  void set_failure(std::string why);

  ScreenPlan plan_;
  VideoFormat format_;
  FrameQueue queue_{kMaxQueuedFrames};
  std::atomic<bool> stop_{false};
  std::thread capture_thread_;
  std::thread video_thread_;
  mutable std::mutex mutex_;
  std::condition_variable origin_given_;
  std::optional<std::chrono::steady_clock::time_point> origin_;  // guarded by mutex_
  std::optional<std::string> failure_;                           // guarded by mutex_
  bool stopped_ = false;
};

}  // namespace orvix_core::record
