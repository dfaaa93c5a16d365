/*
 * Runs the sign-in from address to code to session. Submitting the address starts a code request,
 * whose answer stores request_id and moves step to Code; six digits then start a check, whose
 * success closes the window. Each request is a coroutine that gets its input by value and comes
 * back through a weak handle to the view. busy() ties the two together: it is true while
 * pending_request or code_check is held, and both submit methods refuse to start then. The code
 * request lives and dies with its handle, while the check runs detached and looks at code_check to
 * see if its answer is still wanted.
 */
#include "apps/desktop/src/windows/sign_in/sign_in_window.h"

#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/state/account/sign_in_requests.h"
#include "apps/desktop/src/state/account/sign_up_rule.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/text_input/text_input_helpers.h"
#include "apps/desktop/src/windows/sign_in/account_window_look.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::sign_in {
namespace {
namespace sizes = ui::sizes;

using text_input::TextInput;
using text_input::TextInputEvent;

// The parameters are values because the coroutine goes on after its caller has returned. The
// address is copied into the request, not moved, since on_code_requested needs it afterwards.
kit::Task<void> code_request_task(kit::App& app, kit::WeakEntity<SignInWindow> weak,
                                  std::string server, std::string address) {
  auto result = co_await account::request_sign_in_code(app, std::move(server), address);
  app.update_weak(weak, [&](SignInWindow& w, kit::Context<SignInWindow>& cx) {
    w.on_code_requested(address, std::move(result), cx);
  });
}

// Runs detached: the check goes to its end whether or not the window still waits for it.
kit::Task<void> verify_task(kit::App& app, kit::WeakEntity<SignInWindow> weak, std::string server,
                            std::string request_id, std::string code,
                            std::optional<std::string> token,
                            std::weak_ptr<const account::CodeCheck> waiter) {
  auto check = account::verify_sign_in_code(app, std::move(server), std::move(request_id),
                                            std::move(code), std::move(token), waiter);
  auto result = co_await check;
  // A live window is not enough: after use_different_email the view is still there but has dropped
  // this check. Without this test the old answer would reset a newer code_check, or close the
  // window.
  if (waiter.expired()) co_return;
  app.update_weak(weak, [&](SignInWindow& w, kit::Context<SignInWindow>& cx) {
    w.on_code_verified(std::move(result), cx);
  });
}

kit::Task<void> sign_up_rule_task(kit::App& app, kit::WeakEntity<SignInWindow> weak,
                                  std::string server) {
  std::string footer = co_await account::fetch_sign_up_footer(app, std::move(server));
  app.update_weak(weak, [&](SignInWindow& w, kit::Context<SignInWindow>& cx) {
    w.sign_up_footer = std::move(footer);
    w.sign_up_request.reset();
    cx.notify();
  });
}

// Re-renders the window once "Send a new code" may be used again.
kit::Task<void> resend_wait(kit::App& app, kit::WeakEntity<SignInWindow> weak) {
  // Only causes a new drawing; resend_allowed makes the decision. A timer left from an earlier
  // code is therefore harmless, as the newer code_sent_at still holds the link back.
  co_await kit::sleep(app.executor(), kResendDelay);
  app.update_weak(weak, [](SignInWindow&, kit::Context<SignInWindow>& cx) { cx.notify(); });
}

std::string field_text(kit::Context<SignInWindow>& cx, const kit::Entity<TextInput>& field) {
  return cx.app().read(field).text();
}

}  // namespace

bool SignInWindow::resend_allowed(kit::Executor::TimePoint now) const {
  if (busy()) return false;
  if (!code_sent_at) return true;
  // The cast drops fractions: 29.9 seconds count as 29 and are refused, 30.0 are allowed.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *code_sent_at) >= kResendDelay;
}

void SignInWindow::focus(const kit::Entity<TextInput>& field, kit::Context<SignInWindow>& cx) {
  if (kit::Window* w = cx.app().window(window)) w->focus(cx.app().read(field).focus_handle);
}

void SignInWindow::submit_sign_in_email(kit::Context<SignInWindow>& cx) {
  const std::string address = text_input::read_text_input(cx.app().read(email_input));
  // The test of busy() keeps a second Enter or click from starting another request while one is
  // under way.
  if (busy() || !text_input::looks_like_email(address)) return;
  error_text.clear();
  const std::string server = cx.app().read(shell::global_shell(cx.app())).session.server;
  // Holding the handle is what makes busy() true, so it is set before the redraw that shows the
  // button as sending.
  pending_request = cx.app().spawn(code_request_task(cx.app(), cx.weak_entity(), server, address));
  cx.notify();
}

void SignInWindow::ask_sign_up_rule(kit::Context<SignInWindow>& cx) {
  // Asked once the first window is on the screen: the request would load curl's libraries and
  // look the service up while this window starts.
  cx.app().after_first_frame([weak = cx.weak_entity()](kit::App& app) {
    app.update_weak(weak, [](SignInWindow& w, kit::Context<SignInWindow>& c) {
      // The server is read when the callback runs, not when it is registered, so the question goes
      // to the one in use at that time.
      const std::string server = c.app().read(shell::global_shell(c.app())).session.server;
      w.sign_up_request = c.app().spawn(sign_up_rule_task(c.app(), c.weak_entity(), server));
    });
  });
}

void SignInWindow::submit_sign_in_code(kit::Context<SignInWindow>& cx) {
  const std::string digits = text_input::digits_only(field_text(cx, code_input));
  // Reached both by the sixth digit and by Enter. Once the digit has started a check, busy() turns
  // the Enter away.
  if (busy() || digits.size() != text_input::kSignInCodeDigits) return;
  const shell::Session& session = cx.app().read(shell::global_shell(cx.app())).session;
  keyring_waiting = false;
  // Has to be set before the spawn: the task gets only a weak pointer to it, and an empty one
  // would count as expired and discard the answer.
  code_check = std::make_shared<const account::CodeCheck>(account::CodeCheck{
      .keyring_waiting = [&app = cx.app(), weak = cx.weak_entity()] {
        app.update_weak(weak, [](SignInWindow& w, kit::Context<SignInWindow>& c) {
          w.keyring_waiting = true;
          c.notify();
        });
      }});
  cx.app()
      .spawn(verify_task(cx.app(), cx.weak_entity(), session.server, request_id, digits,
                         session.token, code_check))
      .detach();
  cx.notify();
}

// Leaves the code step at any moment, even during a request. Dropping both handles makes busy()
// false, so the e-mail step can submit at once, and a check still running finds its waiter
// expired. The address stays in its field for correction.
void SignInWindow::use_different_email(kit::Context<SignInWindow>& cx) {
  pending_request.reset();
  code_check.reset();
  keyring_waiting = false;
  step = Step::Email;
  error_text.clear();
  focus(email_input, cx);
  cx.notify();
}

void SignInWindow::sign_in_email_input_changed(TextInputEvent event,
                                               kit::Context<SignInWindow>& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      error_text.clear();
      cx.notify();
      break;
    case TextInputEvent::Submit:
      submit_sign_in_email(cx);
      break;
    case TextInputEvent::Cancel:
      break;
  }
}

void SignInWindow::sign_in_code_input_changed(TextInputEvent event,
                                              kit::Context<SignInWindow>& cx) {
  switch (event) {
    case TextInputEvent::Changed: {
      const std::string text = field_text(cx, code_input);
      const std::string digits = text_input::digits_only(text);
      // Typing a letter after 123 gives "123a": the field is set back to "123", code_digits is
      // unchanged and the error line stays. Typing 4 gives "1234", which differs and clears it.
      if (digits != text) {
        cx.app().update(code_input, [&](TextInput& t, kit::Context<TextInput>& tcx) {
          t.set_text(digits, tcx);
        });
      }
      if (digits != code_digits) error_text.clear();
      code_digits = digits;
      if (digits.size() == text_input::kSignInCodeDigits) submit_sign_in_code(cx);
      cx.notify();
      break;
    }
    case TextInputEvent::Submit:
      submit_sign_in_code(cx);
      break;
    case TextInputEvent::Cancel:
      use_different_email(cx);
      break;
  }
}

void SignInWindow::on_code_requested(const std::string& address,
                                     std::expected<std::string, std::string> result,
                                     kit::Context<SignInWindow>& cx) {
  pending_request.reset();
  // A failed request leaves step, request_id and the code field alone. When it was a resend, the
  // code sent before can still be entered.
  if (!result) {
    error_text = std::move(result.error());
    cx.notify();
    return;
  }
  code_sent_to = address;
  // From here on codes are checked against the new request, so digits typed for the previous one
  // are cleared below.
  request_id = std::move(*result);
  code_sent_at = cx.app().executor().now();
  step = Step::Code;
  cx.app().update(code_input,
                  [](TextInput& t, kit::Context<TextInput>& tcx) { t.clear_text_input(tcx); });
  code_digits.clear();
  focus(code_input, cx);
  cx.app().spawn(resend_wait(cx.app(), cx.weak_entity())).detach();
  cx.notify();
}

void SignInWindow::on_code_verified(std::expected<void, std::string> result,
                                    kit::Context<SignInWindow>& cx) {
  code_check.reset();
  keyring_waiting = false;
  // After a failure request_id and step stay, so another code can be typed for the same request.
  if (result) {
    cx.app().defer([id = window](kit::App& app) { app.close_window(id); });
  } else {
    error_text = std::move(result.error());
    cx.app().update(code_input,
                    [](TextInput& t, kit::Context<TextInput>& tcx) { t.clear_text_input(tcx); });
    // Emptied along with the field: a change event that finds no digits then sees no difference
    // and does not wipe the error just set.
    code_digits.clear();
    focus(code_input, cx);
  }
  cx.notify();
}

std::optional<kit::Element> sign_in_error_line(const SignInWindow& window) {
  // keyring_waiting counts only while a request runs. The waiting line takes precedence over
  // error_text and is muted, not red, because nothing has failed.
  const bool waiting = window.keyring_waiting && window.busy();
  if (window.error_text.empty() && !waiting) return std::nullopt;
  return kit::div()
      .w_full()
      .mt(sizes::kSpaceLg)
      .text_center()
      .text_size(sizes::kTextXs)
      .text_color(waiting ? ui::palette::kTextMuted : ui::palette::kRed)
      .child(kit::text(waiting ? std::string(kKeyringWaitText) : window.error_text));
}

}  // namespace orvix_desktop::sign_in
