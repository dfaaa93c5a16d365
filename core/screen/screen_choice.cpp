#include "core/screen/screen_choice.h"

#include <utility>

namespace orvix_core::screen {
namespace {

// A portal's token is a short id; anything far longer is not one to keep.
constexpr std::size_t kMaxTokenBytes = 1024;

}  // namespace

ScreenChoice::ScreenChoice(std::string token, std::function<void(const std::string&)> kept)
    : token_(std::move(token)), kept_(std::move(kept)) {}

std::string ScreenChoice::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(token_, std::string());
}

void ScreenChoice::keep(std::string token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return;
  {
    std::lock_guard lock(mutex_);
    token_ = token;
  }
  if (kept_) kept_(token);
}

}  // namespace orvix_core::screen
