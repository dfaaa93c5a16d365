// The display-name window: after a sign-in whose account has no name yet (it cannot be
// dismissed with Escape there, and saving finishes the sign-in), and as the name editor of the
// side panel.
//
// The view lives in a window of its own (400 x 500, "Welcome to Orvix"), at most one at a time;
// an after-sign-in prompt replaces an open name editor. Main thread only.
#pragma once

#include <expected>

#include "apps/desktop/src/ui/text_input/text_input.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/app/window_handle.h"

namespace kit {
class App;
}

namespace orvix_desktop::sign_in {

struct Onboarding {
  kit::Entity<text_input::TextInput> name_input;
  kit::Subscription subscription;
  bool after_sign_in = false;
  kit::WindowId window = 0;

  // Saves a non-empty text as the display name and closes the window.
  void save_onboarding_name(kit::Context<Onboarding>& cx);
  void onboarding_input_changed(text_input::TextInputEvent event, kit::Context<Onboarding>& cx);
  kit::Element render(kit::Window& window, kit::Context<Onboarding>& cx);
};

// Opens the window, brings the open one to the front, or replaces an open name editor by the
// after-sign-in prompt.
[[nodiscard]] std::expected<kit::AnyWindowHandle, kit::Error> build_onboarding_window(
    kit::App& app, bool after_sign_in);

}  // namespace orvix_desktop::sign_in
