// The sign-in state of the Shell and the sign-in window's own rules, with no service behind
// them: pending sign-ins and their rooms, expiry of the current token only, sign-out, the code
// field's filter and when its error line goes, the resend wait on the virtual clock, and one
// window at a time.

#include "apps/desktop/src/windows/sign_in/sign_in_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"
#include "platform/kit/input/keystroke.h"

namespace orvix_desktop::testing {
namespace {

using sign_in::SignInWindow;
using sign_in::Step;

// The tests work the sign-in flow from both ends: the account functions act on the global Shell
// through with_shell, and the window's own methods run through update_view or typed text. Answers
// that a service would send are handed straight to on_code_requested and on_code_verified, as a
// value or as an unexpected error sentence. A Session that takes its name from the command line is
// used where the test itself asks for the sign-in; without that flag the sign-in window is already
// open after set_up_account, so those tests dereference view() at once. The wait for a new code
// runs on the executor's clock, which a test moves by hand.
class SignInWindowTest : public AccountFixture {
 protected:
  // Runs `fn` inside an update of the global Shell and settles after that update has returned, so
  // windows opened or closed as a result are in place when the next expectation reads them.
  template <class F>
  void with_shell(F&& fn) {
    app.update(shell::global_shell(app),
               [&](shell::Shell& s, kit::Context<shell::Shell>& cx) { fn(s, cx); });
    settle();
  }
  // Counts by the type of the root view, so an open home window does not disturb the number.
  int sign_in_windows() {
    int n = 0;
    for (const auto& h : app.windows()) n += h.is<SignInWindow>() ? 1 : 0;
    return n;
  }
};

TEST_F(SignInWindowTest, SignInRequestsKeepOrReplaceTheirRoom) {
  set_up_account(shell::Session{
      .server = "http://127.0.0.1:9", .name = "Ann", .name_from_command_line = true});
  with_shell([](shell::Shell& s, auto& cx) { account::request_sign_in(s, cx, "R"); });
  // A request without a room must not wipe the room of a pending one: the target stays "R" here,
  // while the later request for "S" replaces it.
  with_shell([](shell::Shell& s, auto& cx) { account::request_sign_in(s, cx, std::nullopt); });
  EXPECT_EQ(shell().sign_in_request->target, "R");
  with_shell([](shell::Shell& s, auto& cx) { account::request_sign_in(s, cx, "S"); });
  EXPECT_EQ(shell().sign_in_request->target, "S");
  EXPECT_EQ(sign_in_windows(), 1) << "asking again brings the one window forward";

  // While a quick call is being created a plain request does nothing; one with a room
  // abandons the quick call.
  for (const auto& h : app.windows()) {
    // Closing the window ends the pending request, which the assertion below confirms; the second
    // half needs that clean start, or an old target could pass for a new one.
    if (h.is<SignInWindow>()) close_window(h.id());
  }
  ASSERT_FALSE(shell().sign_in_request);
  with_shell([](shell::Shell& s, auto& cx) {
    // The flag is set by hand to stand for a quick call that is still being created, and within
    // the same update the click must find it and leave without a request.
    s.creating_room = true;
    account::on_sign_in_click(s, cx);
  });
  EXPECT_FALSE(shell().sign_in_request);
  with_shell([](shell::Shell& s, auto& cx) { account::request_sign_in(s, cx, "T"); });
  EXPECT_FALSE(shell().creating_room);
  EXPECT_EQ(shell().sign_in_request->target, "T");
}

TEST_F(SignInWindowTest, OnlyTheCurrentTokenCanExpire) {
  set_up_account(shell::Session{
      .server = "http://127.0.0.1:9", .name = "Ann", .name_from_command_line = true});
  // The token is put in the keyring as well as in the session, so the test can see both copies go
  // when it expires.
  keyring->put_bytes(target(), "t2");
  with_shell([](shell::Shell& s, auto&) {
    s.session.token = "t2";
    s.store.rooms_principal = "u1";
    s.store.rooms.push_back({});
  });
  // Starts as true so that the false expected below can come only from the call.
  bool expired = true;
  // "t1" is not the current token "t2", as when a late answer belongs to an earlier session. The
  // call returns false and must leave the token and the room list alone.
  with_shell([&](shell::Shell& s, auto& cx) { expired = account::expire_session(s, cx, "t1"); });
  EXPECT_FALSE(expired);
  EXPECT_EQ(shell().session.token, "t2");
  EXPECT_EQ(shell().store.rooms.size(), 1u);
  with_shell([&](shell::Shell& s, auto& cx) { expired = account::expire_session(s, cx, "t2"); });
  EXPECT_TRUE(expired);
  EXPECT_FALSE(shell().session.token);
  EXPECT_TRUE(shell().store.rooms.empty());
  EXPECT_FALSE(shell().store.rooms_principal);
  EXPECT_EQ(shell().notice_text, account::kSessionExpiredText);
  // The stored copy may go later than the one in memory, so this pumps until the keyring has no
  // value instead of checking once.
  EXPECT_TRUE(pump_until([&] { return !keyring->read(target()).value(); }));
  // Signed out, an expiry without a token still clears and reports.
  with_shell(
      [&](shell::Shell& s, auto& cx) { expired = account::expire_session(s, cx, std::nullopt); });
  EXPECT_TRUE(expired);
}

TEST_F(SignInWindowTest, SignOutClosesTheHomeWindowAndAsksForASignIn) {
  set_up_account(shell::Session{
      .server = "http://127.0.0.1:9", .name = "Ann", .name_from_command_line = true});
  ASSERT_TRUE(shell().main_window);
  with_shell([](shell::Shell& s, auto& cx) {
    // Both fields are filled first, because their defaults would pass the checks below even if
    // sign_out left them alone.
    s.needs_name = true;
    s.notice_text = "something";
    account::sign_out(s, cx);
  });
  EXPECT_FALSE(shell().main_window);
  EXPECT_FALSE(shell().needs_name);
  EXPECT_TRUE(shell().notice_text.empty());
  // Comparing the whole list proves two things at once: the home window is gone and exactly one
  // sign-in window has taken its place.
  EXPECT_EQ(window_titles(), std::vector<std::string>{"Sign in to Orvix"});
}

TEST_F(SignInWindowTest, TheCodeFieldKeepsSixDigitsAndChecksThemAtOnce) {
  set_up_account(shell::Session{.server = "http://127.0.0.1:9", .name = "Ann"});
  // The step is set directly, with no code requested, because this test needs just the field and
  // its handler.
  update_view<SignInWindow>([](SignInWindow& w, auto&) { w.step = Step::Code; });
  auto window = *view<SignInWindow>();
  const auto code = app.read(window).code_input;
  // The space and the dash are dropped, leaving 12345. That is five digits, one short of starting
  // a check.
  type_into(code, "12 34-5");
  EXPECT_EQ(app.read(code).text(), "12345");
  EXPECT_FALSE(app.read(window).busy());
  // Typing adds to what is there: 12345 and 67 would make seven digits, so the 7 is cut and the 6
  // completes the code.
  type_into(code, "67");
  EXPECT_EQ(app.read(code).text(), "123456") << "a seventh digit is cut";
  EXPECT_TRUE(app.read(window).busy()) << "six digits start the check";
  update_view<SignInWindow>([](SignInWindow& w, auto& cx) { w.use_different_email(cx); });
  EXPECT_FALSE(app.read(window).busy()) << "going back drops the check";
  EXPECT_EQ(app.read(window).step, Step::Email);
  EXPECT_EQ(app.read(code).text(), "123456") << "the boxes keep their digits";

  update_view<SignInWindow>([](SignInWindow& w, auto&) { w.step = Step::Code; });
  // The digits survived the way back to the e-mail step, so they are cleared here; otherwise "abc"
  // would be typed behind 123456 and the empty text expected below could not come about.
  app.update(code, [](text_input::TextInput& t, auto& cx) { t.clear_text_input(cx); });
  type_into(code, "abc");
  EXPECT_EQ(app.read(code).text(), "");
  EXPECT_FALSE(app.read(window).busy());
}

TEST_F(SignInWindowTest, ImplausibleAddressesSendNothing) {
  set_up_account(shell::Session{.server = "http://127.0.0.1:9", .name = "Ann"});
  auto window = *view<SignInWindow>();
  // Each address fails in one way: no dot after the @, nothing before the @, a dot at the end, a
  // space inside.
  for (const char* address : {"a@b", "@b.c", "a@b.c.", "a b@c.d"}) {
    SCOPED_TRACE(address);
    // set_text replaces the field's content, where typing would append this address to the one
    // before it.
    app.update(app.read(window).email_input,
               [&](text_input::TextInput& t, auto& cx) { t.set_text(address, cx); });
    update_view<SignInWindow>([](SignInWindow& w, auto& cx) { w.submit_sign_in_email(cx); });
    EXPECT_FALSE(app.read(window).busy());
  }
}

TEST_F(SignInWindowTest, ANewCodeMayBeAskedForThirtySecondsAfterTheLast) {
  set_up_account(shell::Session{.server = "http://127.0.0.1:9", .name = "Ann"});
  auto window = *view<SignInWindow>();
  // Plays the service's successful answer. It moves the window to the code step and starts the
  // wait from the executor's present time.
  update_view<SignInWindow>([](SignInWindow& w, auto& cx) {
    w.on_code_requested("ann@example.com", std::string("id-1"), cx);
  });
  EXPECT_EQ(app.read(window).step, Step::Code);
  EXPECT_FALSE(app.read(window).resend_allowed(executor.now()));
  // Taken before the clock moves, so that a higher count afterwards shows the window was rendered
  // again.
  const int renders = app.window(app.windows().front().id())->render_count();
  executor.advance(std::chrono::seconds(29));
  EXPECT_FALSE(app.read(window).resend_allowed(executor.now()));
  // 29 + 1 makes exactly 30 seconds, and a new code is allowed at that very moment, not just after
  // it.
  executor.advance(std::chrono::seconds(1));
  EXPECT_TRUE(app.read(window).resend_allowed(executor.now()));
  app.window(app.windows().front().id())->prepare_frame();
  EXPECT_GT(app.window(app.windows().front().id())->render_count(), renders)
      << "the wait re-renders the window";

  // A failed check shows the error, empties the boxes and keeps the code step.
  type_into(app.read(window).code_input, "12");
  // Two digits start no check of their own, so the error that arrives here is the one passed in by
  // hand.
  update_view<SignInWindow>([](SignInWindow& w, auto& cx) {
    w.on_code_verified(std::unexpected(std::string("That code is wrong")), cx);
  });
  EXPECT_EQ(app.read(window).error_text, "That code is wrong");
  EXPECT_EQ(app.read(app.read(window).code_input).text(), "");
  type_into(app.read(window).code_input, "1");
  EXPECT_EQ(app.read(window).error_text, "") << "typing clears the error";
}

// Every text of a rendered tree, depth first.
void collect_texts(const kit::Element& e, std::vector<std::string>& out) {
  if (e.kind() == kit::Element::Kind::Text) out.push_back(e.text());
  for (const auto& c : e.child_elements()) collect_texts(c, out);
}

TEST_F(SignInWindowTest, TheBoxesShowTheDigitsAndTheErrorLineShowsTheError) {
  set_up_account(shell::Session{.server = "http://127.0.0.1:9", .name = "Ann"});
  kit::Window* window = app.window(app.windows().front().id());
  // The frame is prepared on each call, since the element tree shows state changes only after a
  // new render.
  auto texts = [&] {
    window->prepare_frame();
    std::vector<std::string> out;
    collect_texts(*window->root_element(), out);
    return out;
  };
  update_view<SignInWindow>([](SignInWindow& w, auto& cx) {
    // The field is written from outside the window's own methods, so notify is needed for the
    // change to be drawn.
    w.error_text = "Can't reach Orvix";
    cx.notify();
  });
  settle();
  EXPECT_THAT(texts(), ::testing::Contains("Can't reach Orvix"));
  update_view<SignInWindow>([](SignInWindow& w, auto& cx) {
    w.on_code_requested("ann@example.com", std::string("id-1"), cx);
  });
  // Each box draws its own digit, so the texts hold "1", "2" and "3" separately and not one "123".
  type_into(app.read(*view<SignInWindow>()).code_input, "123");
  const auto shown = texts();
  EXPECT_THAT(shown,
              ::testing::IsSupersetOf({"1", "2", "3", "Send a new code", "Use a different email"}));
  EXPECT_THAT(shown, ::testing::Not(::testing::Contains("Can't reach Orvix")));
}

// Keys, typed text and a paste reach the code boxes through the window's own key dispatch. The
// error line goes only when the digits in the boxes change; a key the boxes refuse leaves it, so
// the boxes never stand red with no sentence under them.
TEST_F(SignInWindowTest, TheErrorLineStaysUntilTheDigitsChange) {
  set_up_account(shell::Session{.server = "http://127.0.0.1:9", .name = "Ann"});
  kit::Window* window = app.window(app.windows().front().id());
  const auto sign_in = *view<SignInWindow>();
  // `keystroke` gives the key and its modifiers, `typed` the text it would enter, which is empty
  // for ctrl-v and backspace. The frame prepared at the end lets the next key meet an up-to-date
  // tree.
  const auto key = [&](const std::string& keystroke, const std::string& typed) {
    auto k = *kit::Keystroke::parse(keystroke);
    window->dispatch_key_down({k.key, k.modifiers, typed});
    settle();
    window->prepare_frame();
  };
  const auto type = [&](const std::string& digits) {
    for (char c : digits) key(std::string(1, c), std::string(1, c));
  };
  const auto shown = [&] {
    window->prepare_frame();
    std::vector<std::string> out;
    collect_texts(*window->root_element(), out);
    return out;
  };
  constexpr const char* kWrongCode = "That code is wrong";
  constexpr const char* kResendFailed = "Can't reach Orvix";

  struct Case {
    const char* what;
    std::string boxes;  // digits typed before the error; none: the error is a wrong code
    std::string keystroke;
    std::string typed;
    // Without a value the clipboard is emptied for the case.
    std::optional<std::string> clipboard;
    std::string boxes_after;
    bool error_stays;
  };
  // No case reaches six digits, so none starts a check that would disturb the error. Pasting "3a4"
  // behind "12" drops the letter and gives "1234"; "code: abc-def" has no digit, so nothing
  // changes and the error stays.
  const std::vector<Case> cases = {
      {"a letter after a wrong code", "", "a", "a", std::nullopt, "", true},
      {"a pasted string with no digit", "", "ctrl-v", "", "code: abc-def", "", true},
      {"backspace on empty boxes", "", "backspace", "", std::nullopt, "", true},
      {"a digit after a wrong code", "", "4", "4", std::nullopt, "4", false},
      {"a letter after two digits", "12", "x", "x", std::nullopt, "12", true},
      {"a pasted string with digits", "12", "ctrl-v", "", "3a4", "1234", false},
      {"backspace on a box with a digit", "12", "backspace", "", std::nullopt, "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one window, and a successful request resets it. The case that ends with "4"
    // is followed by one that types "12", and the assertion below expects "12", not "412".
    update_view<SignInWindow>([](SignInWindow& w, auto& cx) {
      w.on_code_requested("ann@example.com", std::string("id-1"), cx);
    });
    window->prepare_frame();
    std::string error;
    // Two kinds of error are needed: a failed check empties the boxes, so it sets up the cases on
    // empty boxes, while a failed resend keeps the digits and leaves an error standing beside
    // "12".
    if (c.boxes.empty()) {
      type("123");
      update_view<SignInWindow>([&](SignInWindow& w, auto& cx) {
        w.on_code_verified(std::unexpected(std::string(kWrongCode)), cx);
      });
      error = kWrongCode;
    } else {
      type(c.boxes);
      update_view<SignInWindow>([&](SignInWindow& w, auto& cx) {
        w.on_code_requested("ann@example.com", std::unexpected(std::string(kResendFailed)), cx);
      });
      error = kResendFailed;
    }
    // Confirms the starting point, because a case begun without its error or with other digits
    // would prove nothing about the key.
    ASSERT_EQ(app.read(sign_in).error_text, error);
    ASSERT_EQ(app.read(app.read(sign_in).code_input).text(), c.boxes);
    clipboard.text = c.clipboard;
    key(c.keystroke, c.typed);
    EXPECT_EQ(app.read(app.read(sign_in).code_input).text(), c.boxes_after);
    if (c.error_stays) {
      EXPECT_EQ(app.read(sign_in).error_text, error);
      EXPECT_THAT(shown(), ::testing::Contains(error));
    } else {
      EXPECT_EQ(app.read(sign_in).error_text, "");
      EXPECT_THAT(shown(), ::testing::Not(::testing::Contains(error)));
    }
  }
}

TEST_F(SignInWindowTest, ClosingTheWindowEndsThePendingSignIn) {
  set_up_account(shell::Session{.server = "http://127.0.0.1:9", .name = "Ann"});
  // The request is already pending when the window opens at start, so the check after closing sees
  // a real change.
  ASSERT_TRUE(shell().sign_in_request);
  close_window(app.windows().front().id());
  EXPECT_FALSE(shell().sign_in_request);
}

}  // namespace
}  // namespace orvix_desktop::testing
