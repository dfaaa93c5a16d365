// Sign-in, account and room requests against the development server's service API: the code
// flow with the code read from its test controls, refusals, expiry, sign-out and revocation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/services/credentials/keyring_queue.h"
#include "apps/desktop/src/state/account/account_services.h"
#include "apps/desktop/src/state/account/room_requests.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/state/account/sign_in_requests.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/support/placeholder_window.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"
#include "platform/kit/app/window.h"
#include "platform/linux/credentials/keyring_worker.h"

namespace orvix_desktop::testing {
namespace {

using orvix_linux::credentials::CredentialError;
using orvix_linux::credentials::CredentialStore;
using orvix_linux::credentials::InMemoryCredentialStore;
using sign_in::SignInWindow;

// A keyring that is slow to write: the person acts while it is busy. `while_writing` runs once,
// inside the first write, after the secret is stored; the written secrets are kept.
class BusyKeyring final : public CredentialStore {
 public:
  explicit BusyKeyring(std::shared_ptr<InMemoryCredentialStore> inner) : inner_(std::move(inner)) {}

  std::expected<std::optional<std::string>, CredentialError> read(std::string_view t) override {
    return inner_->read(t);
  }
  std::expected<void, CredentialError> write(std::string_view t, std::string_view s) override {
    auto written = inner_->write(t, s);
    written_.emplace_back(s);
    if (auto act = std::exchange(while_writing, {})) act();
    return written;
  }
  std::expected<void, CredentialError> remove(std::string_view t) override {
    return inner_->remove(t);
  }

  std::function<void()> while_writing;
  // Main thread only: the test's executor runs keyring calls there.
  std::vector<std::string> written_;

 private:
  std::shared_ptr<InMemoryCredentialStore> inner_;
};

// A keyring showing a prompt of its own (a password for its first keyring, or to unlock it) that
// the person answers after the store's deadline: while the prompt is up every call gets NoAnswer,
// as the real store gives once its deadline has passed, and the writes and removals asked for
// wait, in order, behind the prompt. Answering it lands them; dismissing it drops them.
class PromptingKeyring final : public CredentialStore {
 public:
  explicit PromptingKeyring(std::shared_ptr<InMemoryCredentialStore> inner)
      : inner_(std::move(inner)) {}

  std::expected<std::optional<std::string>, CredentialError> read(std::string_view t) override {
    if (prompting_) return std::unexpected(no_answer());
    return inner_->read(t);
  }
  std::expected<void, CredentialError> write(std::string_view t, std::string_view s) override {
    written.emplace_back(s);
    return change({std::string(t), std::string(s)});
  }
  std::expected<void, CredentialError> remove(std::string_view t) override {
    return change({std::string(t), std::nullopt});
  }

  // The next write brings up the prompt.
  void prompt_on_next_write() { prompt_next_ = true; }
  void answer() { settle(true); }
  void dismiss() { settle(false); }
  // Main thread only (the test's executor runs keyring calls there): the secrets asked to be
  // written, and the calls made while the prompt was up.
  std::vector<std::string> written;
  int unanswered = 0;

 private:
  struct Change {
    std::string target;
    std::optional<std::string> secret;  // none: a removal
  };
  CredentialError no_answer() {
    ++unanswered;
    return {CredentialError::Kind::NoAnswer, orvix_linux::credentials::kKeyringNoAnswerText};
  }
  std::expected<void, CredentialError> change(Change c) {
    prompting_ = prompting_ || std::exchange(prompt_next_, false);
    if (!prompting_) return apply(c);
    held_.push_back(std::move(c));
    return std::unexpected(no_answer());
  }
  std::expected<void, CredentialError> apply(const Change& c) {
    return c.secret ? inner_->write(c.target, *c.secret) : inner_->remove(c.target);
  }
  void settle(bool answered) {
    prompting_ = false;
    // The prompt belonged to the first change; the ones behind it run once it has gone.
    for (std::size_t i = 0; i < held_.size(); ++i) {
      if (i > 0 || answered) (void)apply(held_[i]);
    }
    held_.clear();
  }

  std::shared_ptr<InMemoryCredentialStore> inner_;
  bool prompt_next_ = false;
  bool prompting_ = false;
  std::vector<Change> held_;
};

class SignInRequestsTest : public desktop_test::DevserverSuite<AccountFixture> {
 protected:
  const desktop_test::Devserver& devserver() { return *devserver_; }

  // Starts signed out and asks for a code for `email`; true once the code step shows.
  bool ask_for_code(const std::string& email) {
    set_up_account(shell::Session{.server = devserver().service(), .name = "tester"});
    auto window = view<SignInWindow>();
    if (!window) return false;
    type_into(app.read(*window).email_input, "  " + email + " ");
    update_view<SignInWindow>([](SignInWindow& w, auto& cx) { w.submit_sign_in_email(cx); });
    return pump_until([&] { return app.read(*window).step == sign_in::Step::Code; });
  }
  // Types the code the service sent to `email` (or `code` when given) into the code boxes.
  void type_code(const std::string& email, std::optional<std::string> code = std::nullopt) {
    if (!code) code = devserver().code_for(email);
    ASSERT_TRUE(code);
    type_into(app.read(*view<SignInWindow>()).code_input, *code);
  }
  // Types the code and runs `let_go` while the keyring writes the new token: the token must
  // end revoked and not stored, and no account taken over.
  void let_go_while_the_token_is_written(
      const std::string& email, const std::function<void(kit::Entity<SignInWindow>)>& let_go) {
    auto busy = std::make_shared<BusyKeyring>(keyring);
    launch_keyring = busy;
    ASSERT_TRUE(ask_for_code(email));
    // The test keeps no handle of the view: closing the window must be able to drop it.
    busy->while_writing = [&] { let_go(*view<SignInWindow>()); };
    type_code(email);
    ASSERT_TRUE(pump_until([&] { return !busy->written_.empty(); })) << "no token written";
    const std::string token = busy->written_[0];
    ASSERT_TRUE(pump_until([&] { return me_status(token) == 401; })) << "the session was kept";
    EXPECT_FALSE(keyring->bytes(target())) << "the token stays stored";
    EXPECT_FALSE(shell().session.token);
    EXPECT_FALSE(shell().principal);
    EXPECT_FALSE(view<sign_in::Onboarding>());
  }
  // Types the code while the keyring's prompt comes up and waits for the window to say it waits
  // on the keyring; the window. The check asks the keyring again each time `ask_again()` lets
  // the virtual clock move on.
  std::optional<kit::Entity<SignInWindow>> type_code_behind_a_prompt(const std::string& email) {
    prompting = std::make_shared<PromptingKeyring>(keyring);
    launch_keyring = prompting;
    if (!ask_for_code(email)) return std::nullopt;
    prompting->prompt_on_next_write();
    type_code(email);
    const auto window = *view<SignInWindow>();
    if (!pump_until([&] { return app.read(window).keyring_waiting; })) return std::nullopt;
    return window;
  }
  // GET /auth/me with `token`: the status.
  long me_status(const std::string& token) {
    auto answer = devserver().request(devserver().service() + "/api/auth/me", "GET", {}, token);
    return answer ? answer->first : 0;
  }

  // The texts the sign-in window shows.
  std::vector<std::string> shown(const kit::Entity<SignInWindow>& window) {
    kit::Window* w = app.window(app.read(window).window);
    if (!w) return {};
    w->prepare_frame();
    return texts_of(*w->root_element());
  }
  void ask_again() {
    executor.advance(credentials::kKeyringAskAgain);
    settle();
  }

  std::shared_ptr<PromptingKeyring> prompting;
};

TEST_F(SignInRequestsTest, ACodeSignsInAndTheTokenGoesToTheKeyring) {
  ASSERT_TRUE(ask_for_code("new@example.com"));
  const auto window = *view<SignInWindow>();
  EXPECT_EQ(app.read(window).code_sent_to, "new@example.com") << "sent without the spaces";
  type_code("new@example.com");
  EXPECT_TRUE(app.read(window).busy()) << "the sixth digit starts the check at once";
  ASSERT_TRUE(pump_until([&] { return !view<SignInWindow>().has_value(); }));

  const shell::Shell& s = shell();
  ASSERT_TRUE(s.session.token);
  EXPECT_EQ(keyring->read(target()).value(), s.session.token);
  ASSERT_TRUE(s.principal);
  EXPECT_EQ(s.principal->email, "new@example.com");
  EXPECT_FALSE(s.sign_in_request);
  EXPECT_EQ(s.store.rooms_principal, s.principal->id);
  // A new account has no name: the onboarding window asks for one, pre-filled.
  EXPECT_TRUE(s.needs_name);
  ASSERT_TRUE(view<sign_in::Onboarding>());
  EXPECT_TRUE(app.read(*view<sign_in::Onboarding>()).after_sign_in);
  EXPECT_EQ(me_status(*s.session.token), 200);
}

TEST_F(SignInRequestsTest, AWrongCodeShowsTheServiceTextAndEmptiesTheBoxes) {
  ASSERT_TRUE(ask_for_code("wrong@example.com"));
  const auto code = devserver().code_for("wrong@example.com");
  ASSERT_TRUE(code);
  type_code("wrong@example.com", *code == "000000" ? "111111" : "000000");
  const auto window = *view<SignInWindow>();
  ASSERT_TRUE(pump_until([&] { return !app.read(window).busy(); }));
  EXPECT_EQ(app.read(window).error_text, "That code is wrong or has expired. Ask for a new one.");
  EXPECT_EQ(app.read(app.read(window).code_input).text(), "");
  EXPECT_EQ(app.read(window).step, sign_in::Step::Code);
  EXPECT_FALSE(shell().session.token);
  // Typing clears the error; the right code then signs in.
  type_code("wrong@example.com");
  EXPECT_EQ(app.read(window).error_text, "");
  ASSERT_TRUE(pump_until([&] { return shell().session.token.has_value(); }));
}

TEST_F(SignInRequestsTest, AnExpiredCodeIsRefused) {
  ASSERT_TRUE(ask_for_code("late@example.com"));
  ASSERT_TRUE(
      devserver().request(devserver().controls() + "/clock", "POST", R"({"advance": 901})"));
  type_code("late@example.com");
  const auto window = *view<SignInWindow>();
  ASSERT_TRUE(pump_until([&] { return !app.read(window).busy(); }));
  EXPECT_EQ(app.read(window).error_text, "That code is wrong or has expired. Ask for a new one.");
  EXPECT_FALSE(shell().session.token);
}

TEST_F(SignInRequestsTest, AKeyringThatCannotStoreLeavesTheOldState) {
  ASSERT_TRUE(ask_for_code("locked@example.com"));
  keyring->fail_with(orvix_linux::credentials::CredentialError{
      orvix_linux::credentials::CredentialError::Kind::Locked, "the keyring is locked"});
  type_code("locked@example.com");
  const auto window = *view<SignInWindow>();
  ASSERT_TRUE(pump_until([&] { return !app.read(window).busy(); }));
  EXPECT_EQ(app.read(window).error_text, "Cannot save session in keyring: the keyring is locked");
  EXPECT_FALSE(shell().session.token);
  EXPECT_FALSE(shell().principal);
  EXPECT_TRUE(shell().sign_in_request) << "the sign-in stays pending";
}

// The keyring's prompt outlasts its deadline: the window says the check waits for the keyring,
// in place of an error, and the answered prompt signs in with the token stored.
TEST_F(SignInRequestsTest, ARightCodeSignsInOnceTheKeyringPromptIsAnswered) {
  const auto window = type_code_behind_a_prompt("prompt@example.com");
  ASSERT_TRUE(window) << "the window never said it waits for the keyring";
  EXPECT_TRUE(app.read(*window).busy());
  EXPECT_EQ(app.read(*window).error_text, "");
  EXPECT_THAT(shown(*window), ::testing::Contains(sign_in::kKeyringWaitText));
  // Typing meanwhile neither starts another check nor hides the line.
  type_into(app.read(*window).code_input, "1");
  EXPECT_THAT(shown(*window), ::testing::Contains(sign_in::kKeyringWaitText));
  for (int i = 0; i < 3; ++i) ask_again();
  EXPECT_EQ(prompting->unanswered, 4) << "the check did not keep asking";
  EXPECT_FALSE(shell().session.token) << "signed in before the keyring stored the token";
  // The log tells the wait once, as a wait: the keyring was reached and asks the person.
  const auto times = [&](const std::string& part) {
    const std::string text = log();
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(times("keyring: no answer yet, still waiting"), 1) << log();
  EXPECT_EQ(times(orvix_linux::credentials::kKeyringNoAnswerText), 0) << log();

  prompting->answer();
  ask_again();
  ASSERT_TRUE(pump_until([&] { return !view<SignInWindow>().has_value(); }));
  EXPECT_EQ(times("keyring: answered after the wait"), 1) << log();
  const shell::Shell& s = shell();
  ASSERT_TRUE(s.session.token);
  ASSERT_TRUE(s.principal);
  EXPECT_EQ(s.principal->email, "prompt@example.com");
  EXPECT_EQ(keyring->read(target()).value(), s.session.token);
  EXPECT_EQ(me_status(*s.session.token), 200);
}

// A dismissed prompt stores nothing: the window says so, the sign-in stays pending and the new
// session is revoked.
TEST_F(SignInRequestsTest, ADismissedKeyringPromptSaysSoAndRevokesTheSession) {
  const auto window = type_code_behind_a_prompt("dismissed@example.com");
  ASSERT_TRUE(window) << "the window never said it waits for the keyring";
  prompting->dismiss();
  ask_again();
  ASSERT_TRUE(pump_until([&] { return !app.read(*window).busy(); }));
  EXPECT_EQ(app.read(*window).error_text,
            "Cannot save session in keyring: the keyring did not store it");
  EXPECT_THAT(shown(*window), ::testing::AllOf(::testing::Contains(app.read(*window).error_text),
                                               ::testing::Not(::testing::Contains(
                                                   sign_in::kKeyringWaitText))));
  EXPECT_FALSE(shell().session.token);
  EXPECT_FALSE(shell().principal);
  EXPECT_TRUE(shell().sign_in_request) << "the sign-in stays pending";
  EXPECT_FALSE(keyring->bytes(target()));
  ASSERT_FALSE(prompting->written.empty());
  EXPECT_TRUE(pump_until([&] { return me_status(prompting->written[0]) == 401; }))
      << "the session was kept";
}

// Closed while the prompt is up, the window takes nothing over: once the prompt is answered the
// token lands, and the keyring is put back after it.
TEST_F(SignInRequestsTest, AWindowClosedDuringTheKeyringPromptKeepsNoToken) {
  const auto window = type_code_behind_a_prompt("gone-prompt@example.com");
  ASSERT_TRUE(window) << "the window never said it waits for the keyring";
  EXPECT_TRUE(shell::open_placeholder_window(app, {.title = "Settings"}));
  close_window(app.read(*window).window);
  ask_again();
  ASSERT_TRUE(pump_until([&] { return *account::account_services(app).code_checks == 0; }));
  prompting->answer();
  EXPECT_FALSE(keyring->bytes(target())) << "the token stays stored";
  EXPECT_FALSE(shell().session.token);
  ASSERT_FALSE(prompting->written.empty());
  EXPECT_EQ(me_status(prompting->written[0]), 401) << "the session was kept";
}

TEST_F(SignInRequestsTest, ACompletionWithNoSignInPendingIsCancelled) {
  ASSERT_TRUE(ask_for_code("gone@example.com"));
  const auto code = devserver().code_for("gone@example.com");
  const std::string id = app.read(*view<SignInWindow>()).request_id;
  app.update(shell::global_shell(app),
             [](shell::Shell& s, kit::Context<shell::Shell>&) { s.sign_in_request.reset(); });
  const auto waiter = std::make_shared<const account::CodeCheck>();
  auto task = app.spawn(
      account::verify_sign_in_code(app, devserver().service(), id, *code, std::nullopt, waiter));
  ASSERT_TRUE(pump_until([&] { return task.done(); }));
  auto result = task.take_result();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Sign-in cancelled");
  EXPECT_FALSE(shell().session.token);
  EXPECT_FALSE(keyring->read(target()).value());
}

// Letting go of a code check while the keyring writes its token (closing the window, or going
// back for another address) keeps nothing: the keyring ends as it was and the service session
// is revoked.
TEST_F(SignInRequestsTest, AWindowClosedWhileTheKeyringWritesKeepsNoToken) {
  let_go_while_the_token_is_written("closed@example.com", [&](kit::Entity<SignInWindow> w) {
    // Another window keeps the program running.
    EXPECT_TRUE(shell::open_placeholder_window(app, {.title = "Settings"}));
    close_window(app.read(w).window);
  });
  EXPECT_FALSE(view<SignInWindow>());
}

TEST_F(SignInRequestsTest, AnotherAddressChosenWhileTheKeyringWritesKeepsNoToken) {
  let_go_while_the_token_is_written("other@example.com", [&](kit::Entity<SignInWindow> w) {
    app.update(w, [](SignInWindow& v, auto& cx) { v.use_different_email(cx); });
  });
  ASSERT_TRUE(view<SignInWindow>());
  EXPECT_EQ(app.read(*view<SignInWindow>()).step, sign_in::Step::Email);
  EXPECT_FALSE(app.read(*view<SignInWindow>()).busy());
  EXPECT_TRUE(shell().sign_in_request) << "the sign-in stays pending";
}

// The old session refused while the keyring writes the new token: its removal lands after the
// write, and the new token is still what the keyring keeps.
TEST_F(SignInRequestsTest, TheOldSessionForgottenDuringASignInKeepsTheNewToken) {
  auto busy = std::make_shared<BusyKeyring>(keyring);
  launch_keyring = busy;
  ASSERT_TRUE(ask_for_code("again@example.com"));
  type_code("again@example.com");
  ASSERT_TRUE(pump_until([&] { return shell().principal.has_value(); }));
  const std::string old_token = *shell().session.token;
  app.update(shell::global_shell(app),
             [](shell::Shell& s, auto& cx) { account::on_sign_in_click(s, cx); });
  ASSERT_TRUE(pump_until([&] { return view<SignInWindow>().has_value(); }));

  const auto window = *view<SignInWindow>();
  type_into(app.read(window).email_input, "again@example.com");
  update_view<SignInWindow>([](SignInWindow& w, auto& cx) { w.submit_sign_in_email(cx); });
  ASSERT_TRUE(pump_until([&] { return app.read(window).step == sign_in::Step::Code; }));
  busy->while_writing = [&] {
    app.update(shell::global_shell(app), [&](shell::Shell& s, auto& cx) {
      EXPECT_TRUE(account::on_session_rejected(s, cx, 401, old_token));
    });
  };
  type_code("again@example.com");
  ASSERT_TRUE(pump_until([&] { return !view<SignInWindow>().has_value(); }));
  ASSERT_TRUE(shell().session.token);
  EXPECT_NE(*shell().session.token, old_token);
  settle();
  EXPECT_EQ(keyring->read(target()).value(), shell().session.token);
}

TEST_F(SignInRequestsTest, SignOutForgetsTheTokenHereAndOnTheService) {
  ASSERT_TRUE(ask_for_code("out@example.com"));
  type_code("out@example.com");
  ASSERT_TRUE(pump_until([&] { return shell().principal.has_value(); }));
  const std::string token = *shell().session.token;
  app.update(shell::global_shell(app), [](shell::Shell& s, auto& cx) { account::sign_out(s, cx); });
  EXPECT_FALSE(shell().session.token);
  EXPECT_FALSE(shell().principal);
  EXPECT_TRUE(shell().sign_in_request);
  ASSERT_TRUE(pump_until([&] { return me_status(token) == 401; })) << "the token was not revoked";
  EXPECT_TRUE(pump_until([&] { return !keyring->read(target()).value(); }));
  EXPECT_TRUE(view<SignInWindow>()) << "signing out asks for a sign-in";
}

TEST_F(SignInRequestsTest, ARefusedTokenExpiresTheSessionAndAsksForASignIn) {
  keyring->put_bytes(credentials::session_credential_target(devserver().service()), "stale");
  set_up_account(
      shell::Session{.server = devserver().service(), .name = "tester", .token = "stale"});
  ASSERT_TRUE(pump_until([&] { return view<SignInWindow>().has_value(); }));
  EXPECT_FALSE(shell().session.token);
  EXPECT_EQ(shell().notice_text, "Your session expired. Sign in to continue.");
  EXPECT_TRUE(pump_until([&] { return !keyring->read(target()).value(); }));
}

TEST_F(SignInRequestsTest, QuickCallCreatesARoomAndJoinsIt) {
  ASSERT_TRUE(ask_for_code("quick@example.com"));
  type_code("quick@example.com");
  ASSERT_TRUE(pump_until([&] { return shell().principal.has_value(); }));
  app.update(shell::global_shell(app),
             [](shell::Shell& s, auto& cx) { account::start_quick_call(s, cx); });
  EXPECT_TRUE(shell().creating_room);
  app.update(shell::global_shell(app),
             [](shell::Shell& s, auto& cx) { account::start_quick_call(s, cx); });
  ASSERT_TRUE(pump_until([&] { return !shell().creating_room; }));
  ASSERT_EQ(started_calls.size(), 1u) << "a second press while creating does nothing";
  EXPECT_EQ(started_calls[0].room_name, "Quick call");
  EXPECT_EQ(shell().notice_text, "");

  // Keeping the call's room stops its link from expiring and bookmarks it.
  const std::string room = started_calls[0].room_id;
  app.update(shell::global_shell(app), [&](shell::Shell& s, auto& cx) {
    account::save_room_from_history(s, cx, room, "Standup");
  });
  ASSERT_TRUE(pump_until([&] {
    const auto& rooms = shell().store.rooms;
    return std::any_of(rooms.begin(), rooms.end(),
                       [&](const auto& r) { return r.id == room && !r.expires; });
  })) << shell().notice_text;
  EXPECT_TRUE(shell().store.bookmarks.at(shell().principal->id).contains(room));

  // An own room is renamed on the service first, then in the cache.
  app.update(shell::global_shell(app),
             [&](shell::Shell& s, auto& cx) { account::rename_room(s, cx, room, "Weekly"); });
  ASSERT_TRUE(pump_until([&] {
    const auto& rooms = shell().store.rooms;
    return std::any_of(rooms.begin(), rooms.end(),
                       [&](const auto& r) { return r.id == room && r.name == "Weekly"; });
  })) << shell().notice_text;
}

}  // namespace
}  // namespace orvix_desktop::testing
