#include "core/camera/camera_choice.h"

#include <mutex>

namespace orvix_core::camera {
namespace {

std::mutex choice_mutex;
std::optional<std::string> choice;  // guarded by choice_mutex

}  // namespace

void choose_camera(std::optional<std::string> path) {
  std::lock_guard lock(choice_mutex);
  choice = std::move(path);
}

std::optional<std::string> chosen_camera() {
  std::lock_guard lock(choice_mutex);
  return choice;
}

}  // namespace orvix_core::camera
