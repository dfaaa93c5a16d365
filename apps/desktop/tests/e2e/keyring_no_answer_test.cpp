// A keyring that never answers (here a Secret Service of the test's own that takes the name on
// the person's bus and drops every call, as a locked collection with no unlock prompt does),
// through the real program: the start goes on signed out once the saved sign-in could not be
// read, the sign-in says it waits for the keyring once the keyring's deadline has passed instead
// of "Checking…" alone, and SIGTERM ends the program within 3 s whatever the keyring does, also
// while the sign-in still waits for the keyring's write. Nothing is kept in its place: the store
// holds no session token.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/devserver_run.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "platform/linux/credentials/secret_service_credential_store.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orvix_linux::credentials::kKeyringDeadline;

constexpr auto kQuitLimit = 3s;
// Scheduling on a loaded machine, on top of the deadline.
constexpr auto kSlack = 5s;

long long ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

class KeyringNoAnswer : public DevserverRun {
 protected:
  KeyringNoAnswer() : DevserverRun("orvix-keyring-no-answer") {}

  void SetUp() override {
    DevserverRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bob_.emplace("bob", folder_, std::vector<std::string>{}, Person::Keyring::None);
    ASSERT_EQ(bob_->problem(), "");
    std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bob_->bus_address()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    keyring_ = ChildProcess(
        {.argv = {"/usr/bin/python3", std::string(ORVIX_SOURCE_DIR) + "/apps/desktop/tests/support/"
                                                                      "silent_secret_service.py"},
         .env = env,
         .capture_stdout = true,
         .log = folder_ / "silent-keyring.log"});
    ASSERT_EQ(keyring_.read_line(10s), "ready") << "the silent Secret Service did not start";
  }

  void TearDown() override {
    bob_.reset();
    keyring_.stop(1s);
    DevserverRun::TearDown();
  }

  // Starts bob's program and waits for its sign-in window, which opens once the saved sign-in
  // could not be read; then types his address and the code the service sent.
  std::optional<LaidOutWindow> start_and_type_the_code(const std::string& email) {
    if (!bob_->start({"--server", devserver_->service(), "--regular"})) {
      ADD_FAILURE() << "orvix-desktop did not start";
      return std::nullopt;
    }
    auto window = bob_->wait_for(kSignIn, "continue", kKeyringDeadline + 30s);
    if (!window) {
      ADD_FAILURE() << "no sign-in window";
      return std::nullopt;
    }
    bob_->x().focus(window->native);
    bob_->keys().type(email);
    bob_->keys().key("Return");
    std::optional<std::string> code;
    for (const auto until = Clock::now() + 15s; !code && Clock::now() < until;
         std::this_thread::sleep_for(100ms)) {
      code = devserver_->code_for(email);
    }
    if (!code) {
      ADD_FAILURE() << "no code was asked for";
      return std::nullopt;
    }
    std::this_thread::sleep_for(300ms);
    bob_->x().focus(window->native);
    bob_->keys().type(*code);  // the sixth digit starts the check, then the keyring's write
    return window;
  }

  // The sign-in window's text that holds `part`, waiting up to `limit`.
  std::optional<std::string> shown(const std::string& part, Clock::duration limit) {
    return sign_in_text(*bob_, part,
                        std::chrono::duration_cast<std::chrono::milliseconds>(limit));
  }

  // SIGTERM to bob's program; how long it took to end, none when it still ran after `limit`.
  std::optional<Clock::duration> terminate(std::chrono::milliseconds limit) {
    const auto asked = Clock::now();
    ::kill(bob_->program_pid(), SIGTERM);
    if (!bob_->wait_for_exit(limit)) return std::nullopt;
    return Clock::now() - asked;
  }

  ChildProcess keyring_;
};

TEST_F(KeyringNoAnswer, SignInSaysSoWithinTheDeadlineAndSigtermEndsTheProgramAnyway) {
  // The sign-in's write to the keyring gets no answer: the sentence, not "Checking…" alone.
  ASSERT_TRUE(start_and_type_the_code("bob@example.com"));
  const auto typed = Clock::now();
  const auto sentence = shown("Waiting for your keyring", kKeyringDeadline + kSlack);
  ASSERT_TRUE(sentence) << "no keyring sentence " << ms(Clock::now() - typed)
                        << " ms after the code";
  EXPECT_NE(sentence->find("If it asks for a password, answer it"), std::string::npos)
      << *sentence;
  EXPECT_NE(file_text(bob_->log()).find("keyring: "), std::string::npos) << "the log says nothing";
  // The keyring still holds the write; the program ends all the same.
  auto ended = terminate(kQuitLimit);
  ASSERT_TRUE(ended) << "still running " << ms(kQuitLimit) << " ms after SIGTERM";
  // No other place took the session: the store holds no token.
  EXPECT_EQ(file_text(bob_->store()).find("token"), std::string::npos);

  // SIGTERM while the sign-in still waits for the keyring's write.
  ASSERT_TRUE(start_and_type_the_code("bob@example.com"));
  std::this_thread::sleep_for(2s);
  ASSERT_FALSE(shown("Waiting for your keyring", 0s)) << "the deadline passed already";
  ended = terminate(kQuitLimit);
  ASSERT_TRUE(ended) << "still running " << ms(kQuitLimit)
                     << " ms after SIGTERM during the keyring's write";
}

}  // namespace
}  // namespace desktop_test
