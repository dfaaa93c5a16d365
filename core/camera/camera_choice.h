// Which camera an engine's calls turn on: a /dev/video* path chosen in the settings, or none
// for the system's first camera. Each engine holds its own, given at its start and changed by
// `Engine::switch_camera`; read when a camera starts or moves. Thread-safe.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace orvix_core::camera {

class CameraChoice {
 public:
  explicit CameraChoice(std::optional<std::string> path = std::nullopt) : path_(std::move(path)) {}

  void choose(std::optional<std::string> path);
  [[nodiscard]] std::optional<std::string> chosen() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> path_;  // guarded by mutex_
};

}  // namespace orvix_core::camera
