// The sign-in window: the e-mail step asks for an address and requests a code, the code step
// takes the six digits in six boxes and checks them as soon as the sixth is typed.
//
// The view lives in a window of its own (400 x 500, "Sign in to Orvix"), at most one at a time.
// It runs at most one request at a time as a main-thread task; closing the window drops the view
// and with it the request under way, whose answer is then never used. A code check runs to its
// end even then, and takes nothing over: the keyring stays as it was and the new session is
// revoked. The Shell ends the pending sign-in when the window closes. Main thread only.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/src/ui/text_input/text_input.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/async/executor.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window_handle.h"

namespace orvix_desktop::account {
struct CodeCheck;
}

namespace orvix_desktop::sign_in {

inline constexpr auto kResendDelay = std::chrono::seconds(30);
// Shown while a right code waits for the keyring to store the session.
inline constexpr const char* kKeyringWaitText =
    "Waiting for your keyring to save the session. If it asks for a password, answer it to "
    "finish signing in.";

enum class Step { Email, Code };

struct SignInWindow {
  std::string code_sent_to;
  std::string request_id;
  std::optional<kit::Executor::TimePoint> code_sent_at;
  // The code request under way; dropping it cancels the request.
  std::optional<kit::TaskHandle<void>> pending_request;
  // Held while a code check runs; the check itself runs detached, and dropping this (with the
  // window, or for another address) makes it take nothing over (account::CodeCheck).
  std::shared_ptr<const account::CodeCheck> code_check;
  // The code check waits for the keyring (its deadline passed with the session's write under way).
  bool keyring_waiting = false;
  std::string error_text;
  // The digits the six boxes show, as of the code field's last change: a change that leaves
  // them as they were (a refused letter) keeps the error line.
  std::string code_digits;
  // What the service in use says about who may sign up (account/sign_up_rule.h); empty: no
  // footer. Asked once when the window opens (after the first frame on the screen); dropping the
  // task drops the question.
  std::string sign_up_footer;
  std::optional<kit::TaskHandle<void>> sign_up_request;
  kit::Entity<text_input::TextInput> email_input;
  kit::Entity<text_input::TextInput> code_input;
  kit::Subscription email_subscription;
  kit::Subscription code_subscription;
  Step step = Step::Email;
  kit::WindowId window = 0;

  [[nodiscard]] bool busy() const { return pending_request.has_value() || code_check != nullptr; }
  [[nodiscard]] bool resend_allowed(kit::Executor::TimePoint now) const;

  void submit_sign_in_email(kit::Context<SignInWindow>& cx);
  void submit_sign_in_code(kit::Context<SignInWindow>& cx);
  // Asks the service in use who may sign up, for the footer, once a first window is on the screen.
  void ask_sign_up_rule(kit::Context<SignInWindow>& cx);
  void use_different_email(kit::Context<SignInWindow>& cx);
  void sign_in_email_input_changed(text_input::TextInputEvent event,
                                   kit::Context<SignInWindow>& cx);
  void sign_in_code_input_changed(text_input::TextInputEvent event, kit::Context<SignInWindow>& cx);
  void on_code_requested(const std::string& address, std::expected<std::string, std::string> result,
                         kit::Context<SignInWindow>& cx);
  void on_code_verified(std::expected<void, std::string> result, kit::Context<SignInWindow>& cx);

  kit::Element render(kit::Window& window, kit::Context<SignInWindow>& cx);

 private:
  void focus(const kit::Entity<text_input::TextInput>& field, kit::Context<SignInWindow>& cx);
};

// Opens the window, or brings the open one to the front.
[[nodiscard]] std::expected<kit::AnyWindowHandle, kit::Error> build_sign_in_window(kit::App& app);

// The red error line under the field, or the line that says the check waits for the keyring;
// none while the window shows neither.
[[nodiscard]] std::optional<kit::Element> sign_in_error_line(const SignInWindow& window);

}  // namespace orvix_desktop::sign_in
