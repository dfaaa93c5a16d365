// The sign-in window's two steps as elements, and its opening.

#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/text_input/text_input_helpers.h"
#include "apps/desktop/src/windows/sign_in/account_window_look.h"
#include "apps/desktop/src/windows/sign_in/sign_in_window.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::sign_in {
namespace {

using text_input::TextInput;
using text_input::TextInputEvent;
namespace palette = ui::palette;
namespace sizes = ui::sizes;

// Six boxes take 6 * 40 = 240 and the five gaps of 6 between them 30. With the extra margin before
// the fourth box, the row has to fit the 320 that the root leaves.
constexpr float kDigitWidth = 40;
constexpr float kDigitHeight = 48;
constexpr float kDigitText = 20;

constexpr std::size_t kEmailMaxChars = 254;
// Longer than the code on purpose of editing: a pasted "123 456" has 7 characters, fits, and is
// then reduced to its digits by sign_in_code_input_changed.
constexpr std::size_t kCodeMaxChars = 16;

// Turns a method of the view into a click handler, so that buttons and links share one path into
// it. The handler holds a weak handle and does not keep the view alive after its window closes.
kit::MouseListener<kit::ClickEvent> run(kit::WeakEntity<SignInWindow> weak,
                                        void (SignInWindow::*step)(kit::Context<SignInWindow>&)) {
  return [weak, step](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update_weak(weak, [&](SignInWindow& w, kit::Context<SignInWindow>& cx) { (w.*step)(cx); });
  };
}

kit::Element code_digit_box(std::size_t i, const std::string& code, bool error) {
  // The active box is the next one to fill: box 0 for an empty code, box 3 after "123". A full
  // code has size 6, which is capped at 5 so that the last box stays marked.
  const std::size_t active = std::min<std::size_t>(code.size(), 5);
  // An error comes first and turns all six borders red, the active one included.
  const kit::Color border = error         ? palette::kRed
                            : i == active ? palette::kBlue
                                          : palette::kIdleBorder;
  kit::Element box = kit::div()
                         .w(kDigitWidth)
                         .h(kDigitHeight)
                         .flex()
                         .items_center()
                         .justify_center()
                         .rounded(sizes::kRadiusLg)
                         .bg(palette::kField)
                         .border(sizes::kHairline, border)
                         .text_size(kDigitText)
                         .font_weight(600);
  // Comes on top of the row's gap and splits the boxes into two groups of three.
  if (i == 3) box.ml(sizes::kSpaceSm);
  // Takes one byte for each box, which suits the digits that the change handler leaves in the
  // field.
  if (i < code.size()) box.child(kit::text(code.substr(i, 1)));
  return box;
}

// Draws the address step from the view and the Shell's notice. An expired session changes only the
// secondary line; the rest of the step works the same.
kit::Element email_step(SignInWindow& w, kit::Window& window, kit::Context<SignInWindow>& cx) {
  const shell::Shell& shell = cx.app().read(shell::global_shell(cx.app()));
  const bool expired = shell.notice_text == account::kSessionExpiredText;
  // Matches the guard in submit_sign_in_email. If the two drift apart, a bright button could do
  // nothing or a dimmed one could send.
  const bool enabled =
      !w.busy() && text_input::looks_like_email(cx.app().read(w.email_input).text());
  kit::Element root =
      sign_in::account_window_root()
          .child(kit::picture(std::string(ui::kMascotPath)).size(kFaceSize))
          .child(sign_in::account_title("Welcome to Orvix"))
          .child(sign_in::account_subtitle(expired
                                               ? account::kSessionExpiredText
                                               : "Sign in with your email. No password needed."))
          .child(sign_in::account_field_box(
              text_input::text_input_element(w.email_input, window, cx.app())))
          .child(sign_in::account_button_row(
              ui::button("continue", w.busy() ? "Sending\u2026" : "Continue", std::nullopt,
                         ui::ButtonStyle::Primary, false)
                  .on_click(run(cx.weak_entity(), &SignInWindow::submit_sign_in_email)),
              enabled));
  // Placed ahead of the spacer, so the line takes its height from the spacer and the footer does
  // not move when an error appears.
  if (auto error = sign_in_error_line(w)) root.child(std::move(*error));
  root.child(sign_in::account_spacer());
  // The footer text arrives later, or not at all; until then no footer element is added.
  if (w.sign_up_footer.empty()) return root;
  return std::move(root).child(sign_in::account_footer(w.sign_up_footer));
}

kit::Element code_step(SignInWindow& w, kit::Window& window, kit::Context<SignInWindow>& cx) {
  const std::string code = cx.app().read(w.code_input).text();
  const bool error = !w.error_text.empty();
  kit::Element boxes = kit::div().flex().flex_row().gap(sizes::kSpaceXs);
  // The count has to agree with the cap of 5 in code_digit_box and with kSignInCodeDigits, which
  // triggers the check.
  for (std::size_t i = 0; i < 6; ++i) boxes.child(code_digit_box(i, code, error));
  // The boxes are only a picture of the code. The real text field lies over them, stretched to the
  // area by absolute() and inset(0) and made invisible by opacity(0), and it holds the text and
  // the focus. relative() makes the area the frame for that stretching.
  kit::Element area = kit::div()
                          .mt(kFieldGap)
                          .relative()
                          .child(std::move(boxes))
                          .child(kit::div().absolute().inset(0).opacity(0).flex().child(
                              text_input::text_input_element(w.code_input, window, cx.app())));

  // Worked out at drawing time, so the link would stay disabled after the delay if resend_wait did
  // not ask for a new drawing.
  const bool resend = w.resend_allowed(cx.app().executor().now());
  kit::Element resend_link = text_input::text_link("resend", "Send a new code", resend);
  // submit_sign_in_email does not look at the delay itself, so leaving the handler off is what
  // enforces it. The address is read again from the e-mail field, which keeps its text during this
  // step.
  if (resend) {
    resend_link.on_click(run(cx.weak_entity(), &SignInWindow::submit_sign_in_email));
  }
  kit::Element links =
      kit::div()
          .mt(sizes::kSpace2xl)
          .flex()
          .flex_row()
          .gap(sizes::kSpaceXs)
          .text_color(palette::kTextFaint)
          .child(std::move(resend_link))
          .child(kit::text("\u00B7"))
          .child(text_input::text_link("other-email", "Use a different email", true)
                     .on_click(run(cx.weak_entity(), &SignInWindow::use_different_email)));

  kit::Element root =
      sign_in::account_window_root()
          .child(kit::div()
                     .size(kFaceSize)
                     .rounded_full()
                     .bg(palette::kSurface)
                     .flex()
                     .items_center()
                     .justify_center()
                     .child(ui::icon(ui::Icon::Mail, kFaceIconSize, palette::kTextMuted)))
          .child(sign_in::account_title("Check your email"))
          .child(sign_in::account_subtitle("Enter the 6-digit code we sent to " + w.code_sent_to +
                                           "."))
          .child(std::move(area));
  if (auto line = sign_in_error_line(w)) root.child(std::move(*line));
  return std::move(root)
      .child(std::move(links))
      .child(sign_in::account_spacer())
      .child(
          sign_in::account_footer(w.busy() ? "Checking\u2026" : "The code works for 15 minutes."));
}

}  // namespace

// Both steps share one view and one window, so changing step and asking for a redraw is all it
// takes to switch.
kit::Element SignInWindow::render(kit::Window& window, kit::Context<SignInWindow>& cx) {
  return step == Step::Email ? email_step(*this, window, cx) : code_step(*this, window, cx);
}

// An existing window is reused as it stands, with its step and typed text. A handle whose window
// can no longer be found is passed over, and a new window is opened if no other fits.
std::expected<kit::AnyWindowHandle, kit::Error> build_sign_in_window(kit::App& app) {
  for (const auto& handle : app.windows()) {
    if (!handle.is<SignInWindow>()) continue;
    if (kit::Window* open = app.window(handle.id())) {
      open->activate();
      return handle;
    }
  }
  auto opened = app.open_window<SignInWindow>(
      sign_in::account_window_options("Sign in to Orvix"), [](kit::Window& window, kit::App& app) {
        return app.new_entity<SignInWindow>([&](kit::Context<SignInWindow>& cx) {
          // The fields are entities of their own, created before the view because it needs their
          // handles for its members and subscriptions.
          auto email = app.new_entity<TextInput>([](auto&) {
            auto t = TextInput::create("Your email");
            t.max_chars = kEmailMaxChars;
            return t;
          });
          auto code = app.new_entity<TextInput>([](auto&) {
            auto t = TextInput::create("");
            t.max_chars = kCodeMaxChars;
            return t;
          });
          // The members not named here keep their defaults, so the view starts at Step::Email with
          // no request under way.
          SignInWindow view{.email_input = email, .code_input = code, .window = window.id()};
          view.email_subscription = cx.template subscribe<TextInputEvent>(
              email, [](SignInWindow& w, const TextInputEvent& e, kit::Context<SignInWindow>& c) {
                w.sign_in_email_input_changed(e, c);
              });
          view.code_subscription = cx.template subscribe<TextInputEvent>(
              code, [](SignInWindow& w, const TextInputEvent& e, kit::Context<SignInWindow>& c) {
                w.sign_in_code_input_changed(e, c);
              });
          window.focus(app.read(email).focus_handle);
          // The view has not been returned to its entity yet, so this call only registers a
          // callback with a weak handle and leaves the view's fields alone.
          view.ask_sign_up_rule(cx);
          return view;
        });
      });
  if (!opened) return std::unexpected(opened.error());
  return kit::AnyWindowHandle(opened->id(), typeid(SignInWindow));
}

}  // namespace orvix_desktop::sign_in
