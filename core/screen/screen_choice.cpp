#include "core/screen/screen_choice.h"

#include <cctype>
#include <utility>

namespace orvix_core::screen {
namespace {

// The portal makes its tokens as UUIDs ("5e1d8a47-0c1b-4b5e-9f0e-3c2a7d6b9e10") and refuses a
// share outright, without asking, when given anything else: a kept value of another form (a
// settings file edited by hand) is no choice at all, or no share could ever start again.
bool is_token(const std::string& token) {
  if (token.size() != 36) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

ScreenChoice::ScreenChoice(std::string token, std::function<void(const std::string&)> kept)
    : token_(is_token(token) ? std::move(token) : std::string()), kept_(std::move(kept)) {}

std::string ScreenChoice::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(token_, std::string());
}

void ScreenChoice::keep(std::string token) {
  if (!is_token(token)) return;
  {
    std::lock_guard lock(mutex_);
    token_ = token;
  }
  if (kept_) kept_(token);
}

}  // namespace orvix_core::screen
