// Which camera the calls of this process turn on: a /dev/video* path chosen in the settings,
// or none for the system's first camera. Read when a camera starts; a camera already running
// moves to a new choice when its engine is asked to (`Engine::switch_camera`). Thread-safe.
#pragma once

#include <optional>
#include <string>

namespace orvix_core::camera {

void choose_camera(std::optional<std::string> path);
[[nodiscard]] std::optional<std::string> chosen_camera();

}  // namespace orvix_core::camera
