// Turning the camera on in a call, and the matching unpublish.
//
//   // camera-on, under the state lock: state.camera_start = ++state.camera_requests;
//   context->tasks.spawn(camera::start_camera(engine_camera(context), number));
//   // camera-off task, with the camera taken out of the state:
//   co_await camera::unpublish_camera_track(engine_camera(context), std::move(camera), room);
//
// `start_camera` is one task of the engine's task set: it makes the camera's video source and
// track, starts the capture thread on a blocking worker, publishes the track, and commits the
// running camera to the call's slot (`CameraSlot::running`) only while its start is still the
// current one (`start` its number, no camera-off pending, the same connection and self view);
// otherwise it undoes what it did and ends quietly. It never holds the state lock across a
// wait. Outcome: `changed(true)`, `problem("camera: <why>")`, or nothing when the start was
// overtaken.
#pragma once

#include <cstdint>
#include <memory>

#include "core/camera/camera_call.h"
#include "core/camera/camera_thread.h"
#include "core/runtime/asio.h"

namespace orvix_core::camera {

// The publication limits of the camera track.
inline constexpr std::int32_t kCameraMaxBitrate = 1'700'000;  // bits per second
inline constexpr double kCameraMaxFramerate = 30.0;

[[nodiscard]] runtime::Awaitable<void> start_camera(CameraCall call, std::uint64_t number,
                                                    CameraThreadDeps deps = {});

// Moves the running camera to the camera chosen now (`CameraCall::choice`), keeping its published
// track: the new camera starts beside the old one and takes over at its first picture. Nothing
// when no camera runs or it reads the chosen one already. A chosen camera that cannot be
// started turns the camera off: `changed(false)` and `problem("camera: <why>")`.
[[nodiscard]] runtime::Awaitable<void> move_camera(CameraCall call);

// Stops the capture (on a blocking worker) and unpublishes the camera's track; a failed
// unpublish is logged. Never fails.
[[nodiscard]] runtime::Awaitable<void> unpublish_camera_track(CameraCall call,
                                                              std::unique_ptr<RunningCamera> camera,
                                                              std::shared_ptr<livekit::Room> room);

}  // namespace orvix_core::camera
