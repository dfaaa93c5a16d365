#include "core/screen/screen_choice.h"

#include <utility>

namespace orvix_core::screen {

std::string ScreenChoice::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(token_, std::string());
}

void ScreenChoice::keep(std::string token) {
  if (token.empty()) return;
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

ScreenChoice& screen_choice() {
  static auto* choice = new ScreenChoice;
  return *choice;
}

}  // namespace orvix_core::screen
