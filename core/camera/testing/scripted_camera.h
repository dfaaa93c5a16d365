// A camera for tests: its modes, its start answer and each read are scripted, and what the
// capture did with it (started mode, reads, interrupts, destruction) can be watched.
//
//   auto script = std::make_shared<CameraScript>();
//   script->frames = FrameKind::Fitting;       // small I420 pictures
//   deps.open = script->opener();
//
// Thread-safe: the capture thread reads while the test changes the script.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/camera/camera_device.h"

namespace orvix_core::camera::testing {

enum class FrameKind {
  Fitting,    // 64 x 48 I420 frames, luma 200
  Unfitting,  // frames shorter than their format says
  Nothing,    // reads end without a frame (a paused device)
  Stuck,      // reads block until interrupted
  Wedged,     // reads block and ignore interrupts, until the script is released
  Fail,       // reads fail with `read_error`
};

struct CameraScript : std::enable_shared_from_this<CameraScript> {
  std::vector<CameraMode> modes{{64, 48, 30.0, PixelFormat::I420}};
  std::optional<std::string> open_error;
  std::optional<std::string> start_error;
  std::string read_error = "the camera stopped delivering frames";

  // Changes the reads' behaviour; wakes blocked reads.
  void set_frames(FrameKind kind) {
    {
      std::lock_guard lock(mutex);
      frames = kind;
    }
    changed.notify_all();
  }
  // Lets wedged reads go.
  void release() { set_frames(FrameKind::Nothing); }

  std::mutex mutex;
  std::condition_variable changed;
  FrameKind frames = FrameKind::Fitting;  // guarded by mutex
  std::optional<CameraMode> started;      // guarded by mutex
  std::atomic<int> reads{0};
  std::atomic<int> interrupts{0};
  std::atomic<bool> destroyed{false};

  CameraOpener opener();
};

class ScriptedCamera final : public CameraDevice {
 public:
  explicit ScriptedCamera(std::shared_ptr<CameraScript> script)
      : script_(std::move(script)), picture_(64 * 48 * 3 / 2, 128) {
    std::fill_n(picture_.begin(), 64 * 48, std::uint8_t{200});
  }
  ~ScriptedCamera() override { script_->destroyed = true; }

  std::string name() const override { return "scripted"; }
  std::vector<CameraMode> modes() override { return script_->modes; }
  std::expected<FrameFormat, std::string> start(const CameraMode& mode) override {
    std::lock_guard lock(script_->mutex);
    script_->started = mode;
    if (script_->start_error) return std::unexpected(*script_->start_error);
    return FrameFormat{mode.width, mode.height, mode.width, mode.format};
  }
  std::expected<std::optional<CapturedFrame>, std::string> read() override {
    ++script_->reads;
    std::unique_lock lock(script_->mutex);
    script_->changed.wait(lock, [&] {
      return (script_->frames != FrameKind::Stuck || interrupted_) &&
             script_->frames != FrameKind::Wedged;
    });
    const FrameFormat format{64, 48, 64, PixelFormat::I420};
    switch (script_->frames) {
      case FrameKind::Fitting:
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return CapturedFrame{picture_, format};
      case FrameKind::Unfitting:
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return CapturedFrame{std::span(picture_).first(100), format};
      case FrameKind::Fail:
        return std::unexpected(script_->read_error);
      default:
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::nullopt;
    }
  }
  void interrupt() override {
    ++script_->interrupts;
    {
      std::lock_guard lock(script_->mutex);
      interrupted_ = true;
    }
    script_->changed.notify_all();
  }

 private:
  const std::shared_ptr<CameraScript> script_;
  std::vector<std::uint8_t> picture_;
  bool interrupted_ = false;  // guarded by the script's mutex
};

inline CameraOpener CameraScript::opener() {
  auto self = shared_from_this();
  return [self]() -> std::expected<std::unique_ptr<CameraDevice>, std::string> {
    if (self->open_error) return std::unexpected(*self->open_error);
    return std::make_unique<ScriptedCamera>(self);
  };
}

}  // namespace orvix_core::camera::testing
