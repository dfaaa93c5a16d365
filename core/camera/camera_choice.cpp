/*
 * Replaces and copies out the chosen path under one mutex, so readers get a whole value.
 */
#include "core/camera/camera_choice.h"

namespace orvix_core::camera {

void CameraChoice::choose(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

std::optional<std::string> CameraChoice::chosen() const {
  std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace orvix_core::camera
