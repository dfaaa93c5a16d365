// A fresh account's keyring, through the real program and gnome-keyring's own prompts on the
// person's screen: the sign-in's write of the session token makes the keyring ask for the
// password of a new keyring. Answered only after the keyring's deadline (no password, then
// "store passwords unencrypted"), the prompts end in a signed-in program, and its next start
// finds the session saved.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/tests/e2e/devserver_run.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "platform/linux/credentials/secret_service_credential_store.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using orvix_linux::credentials::kKeyringDeadline;

// Scheduling on a loaded machine, on top of the deadline.
constexpr auto kSlack = 5s;
constexpr char kPrompter[] = "/usr/libexec/gcr-prompter";

class KeyringPrompt : public DevserverRun {
 protected:
  KeyringPrompt() : DevserverRun("orvix-keyring-prompt") {}

  void SetUp() override {
    DevserverRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!std::filesystem::exists(kPrompter)) GTEST_SKIP() << "no " << kPrompter;
    bob_.emplace("bob", folder_, std::vector<std::string>{}, Person::Keyring::Unmade);
    ASSERT_EQ(bob_->problem(), "");
  }

  // Presses Return for the prompt on the screen (gcr-prompter takes the keyboard while it asks).
  void answer_prompt() {
    bob_->keys().key("Return");
    std::this_thread::sleep_for(2s);
  }
};

TEST_F(KeyringPrompt, APromptAnsweredAfterTheDeadlineSignsInAndTheSessionIsSaved) {
  ASSERT_TRUE(bob_->start({"--server", devserver_->service(), "--regular"}));
  auto window = bob_->wait_for(kSignIn, "continue", 30s);
  ASSERT_TRUE(window) << "no sign-in window";
  bob_->x().focus(window->native);
  bob_->keys().type("bob@example.com");
  bob_->keys().key("Return");
  const auto code = wait_for_code(
      [&](const std::string& email) { return devserver_->code_for(email); }, "bob@example.com");
  ASSERT_TRUE(code) << "no code was asked for";
  std::this_thread::sleep_for(300ms);
  bob_->x().focus(window->native);
  bob_->keys().type(*code);  // the sixth digit starts the check, then the keyring's write

  // The deadline passes with the prompt up: the window says it waits, and nothing failed.
  const auto waiting = sign_in_text(*bob_, "Waiting for your keyring",
                                    std::chrono::duration_cast<std::chrono::milliseconds>(
                                        kKeyringDeadline + kSlack));
  (void)bob_->screenshot(folder_ / "prompt.png");
  ASSERT_TRUE(waiting) << "the window does not say it waits for the keyring";
  EXPECT_FALSE(sign_in_text(*bob_, "Cannot save session", 0ms));
  answer_prompt();  // no password
  answer_prompt();  // store passwords unencrypted
  ASSERT_TRUE(bob_->wait_for(kOnboarding, "", 20s))
      << "not signed in once the prompts were answered";
  EXPECT_FALSE(sign_in_text(*bob_, "", 0ms)) << "the sign-in window is still open";

  // The keyring kept the session: the next start opens no sign-in window.
  bob_->stop();
  ASSERT_TRUE(bob_->start({"--server", devserver_->service(), "--regular"}));
  ASSERT_TRUE(bob_->wait_for(kOnboarding, "", 30s)) << "the next start did not sign in";
  EXPECT_FALSE(sign_in_text(*bob_, "", 0ms)) << "the next start asks for a sign-in";
}

}  // namespace
}  // namespace desktop_test
