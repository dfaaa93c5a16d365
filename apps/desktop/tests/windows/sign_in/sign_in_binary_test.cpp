// The real program on an X server of its own, against the development server: a person
// types an e-mail address and the code into the sign-in window, a name into the onboarding
// window, and the home window opens; started again, the program finds the session in the
// keyring and opens the home window at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/tests/support/desktop_program.h"
#include "apps/desktop/tests/support/devserver.h"
#include "apps/desktop/tests/support/private_x_server.h"
#include "apps/desktop/tests/support/x_input.h"
#include "platform/linux/credentials/secret_service_credential_store.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSignIn = "Sign in to Orvix";
constexpr const char* kOnboarding = "Welcome to Orvix";
constexpr const char* kHome = "Orvix";

// The program on `display` with its data in `data`, against `server`.
desktop_test::DesktopProgramOptions program_options(const std::string& server,
                                                    const std::filesystem::path& data,
                                                    const std::string& display) {
  return {.args = {"--server", server}, .data = data, .display = display, .env = {"USER=tester"}};
}

// Waits for `title` to be gone.
bool window_gone(desktop_test::XInput& x, const std::string& title, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!x.has_window(title)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(SignInBinaryTest, APersonSignsInNamesThemselvesAndStaysSignedIn) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || !std::getenv("ORVIX_TEST_KEYRING")) {
    GTEST_SKIP() << "needs the test session of scripts/run-tests (X and the keyring)";
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-sign-in-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "data");
  desktop_test::Devserver devserver(folder / "devserver.log");
  ASSERT_TRUE(devserver.running());
  desktop_test::PrivateXServer xserver;
  ASSERT_TRUE(xserver.running());
  desktop_test::XInput x(xserver.display());
  ASSERT_TRUE(x.connected());
  const std::string email = "ann@example.com";

  {
    desktop_test::DesktopProgram program(
        program_options(devserver.service(), folder / "data", xserver.display()));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(x.focus_window(kSignIn, 20s)) << "no sign-in window";
    x.type(email);
    x.key("Return");
    std::optional<std::string> code;
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         !code && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(100ms);
      code = devserver.code_for(email);
    }
    ASSERT_TRUE(code) << "no code was asked for";
    std::this_thread::sleep_for(300ms);
    x.type(*code);  // the sixth digit starts the check
    ASSERT_TRUE(x.focus_window(kOnboarding, 20s)) << "no onboarding window";
    EXPECT_TRUE(window_gone(x, kSignIn, 10s));
    x.type("Ann Lee");  // the login name the field starts with is selected: typing replaces it
    x.key("Return");
    ASSERT_TRUE(x.focus_window(kHome, 20s)) << "no home window";
    EXPECT_TRUE(window_gone(x, kOnboarding, 10s));
  }

  // The token is in the keyring under the server's target, and the service knows the name.
  setenv("ORVIX_DATA_DIR", (folder / "data").c_str(), 1);
  orvix_linux::credentials::SecretServiceCredentialStore keyring;
  auto token =
      keyring.read(orvix_desktop::credentials::session_credential_target(devserver.service()));
  ASSERT_TRUE(token && *token) << "no session token in the keyring";
  std::optional<std::pair<long, std::string>> me;
  for (const auto until = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < until;) {
    me = devserver.request(devserver.service() + "/api/auth/me", "GET", {}, **token);
    if (me && me->first == 200 &&
        nlohmann::json::parse(me->second, nullptr, false).value("name", "") == "Ann Lee") {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(me);
  EXPECT_EQ(nlohmann::json::parse(me->second, nullptr, false).value("name", ""), "Ann Lee");

  {
    desktop_test::DesktopProgram again(
        program_options(devserver.service(), folder / "data", xserver.display()));
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(x.focus_window(kHome, 20s)) << "no home window after a restart";
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(x.has_window(kSignIn)) << "the saved session was not used";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
