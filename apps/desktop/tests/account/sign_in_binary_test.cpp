// The real program on an X server of its own, against the development server: a person
// types an e-mail address and the code into the sign-in window, a name into the onboarding
// window, and the home window opens; started again, the program finds the session in the
// keyring and opens the home window at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/src/credentials/credential_targets.h"
#include "apps/desktop/tests/account/devserver.h"
#include "apps/desktop/tests/account/private_x_server.h"
#include "apps/desktop/tests/account/x_keyboard.h"
#include "platform/linux/credentials/secret_service_credential_store.h"

// The variable has to be declared by the program itself before it can be used.
extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr const char* kSignIn = "Sign in to Orvix";
constexpr const char* kOnboarding = "Welcome to Orvix";
constexpr const char* kHome = "Orvix";

// One run of the desktop binary, owned from the constructor to the destructor. The test uses the
// scope of this object to decide when the program stops.
class Program {
 public:
  Program(const std::string& server, const std::filesystem::path& data,
          const std::string& display) {
    const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
    // Without the variable nothing is spawned and started() stays false, which the test asserts.
    if (!bin) return;
    std::vector<std::string> args = {bin, "--server", server};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // The inherited values are dropped before the test's own are added, since two entries with
      // one name would leave it open which of them the program reads.
      if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("ORVIX_DATA_DIR=") ||
          entry.starts_with("USER=") || entry.starts_with("DISPLAY=")) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("ORVIX_DATA_DIR=" + data.string());
    env.push_back("USER=tester");
    env.push_back("DISPLAY=" + display);
    // Both arrays point into args and env, which must stay unchanged until the spawn, and both end
    // with a null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn returns its error instead of setting errno, and pid_ has no dependable value
    // after a failure, so it is set back to -1.
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Fifty tries of 100 ms give the program about 5 seconds to end by itself before SIGKILL.
    for (int i = 0; i < 50; ++i) {
      // WNOHANG gives 0 while the program still runs. Once its pid comes back it has been reaped,
      // and the number must not be signalled again.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(100ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  [[nodiscard]] bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Waits for `title` to be gone.
bool window_gone(desktop_test::XKeyboard& x, const std::string& title, std::chrono::seconds limit) {
  // The window is looked up every 100 ms until it is missing, so the wait ends soon after it
  // closes and lasts for the whole limit only on failure.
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
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-sign-in-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "data");
  // The two servers are declared outside the inner blocks, so they outlive both runs of the
  // program.
  desktop_test::Devserver devserver(folder / "devserver.log");
  ASSERT_TRUE(devserver.running());
  desktop_test::PrivateXServer xserver;
  ASSERT_TRUE(xserver.running());
  desktop_test::XKeyboard x(xserver.display());
  ASSERT_TRUE(x.connected());
  const std::string email = "ann@example.com";

  {
    // The end of this block stops the first run before the second one starts on the same data
    // folder.
    Program program(devserver.service(), folder / "data", xserver.display());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(x.focus_window(kSignIn, 20s)) << "no sign-in window";
    x.type(email);
    x.key("Return");
    std::optional<std::string> code;
    // code_for() gives none until the server has a code for the address, so it is asked again for
    // up to 10 seconds.
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         !code && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(100ms);
      code = devserver.code_for(email);
    }
    ASSERT_TRUE(code) << "no code was asked for";
    // The server can know the code before the program has handled the answer to its own request,
    // so the typing waits a little longer.
    std::this_thread::sleep_for(300ms);
    x.type(*code);  // the sixth digit starts the check
    ASSERT_TRUE(x.focus_window(kOnboarding, 20s)) << "no onboarding window";
    EXPECT_TRUE(window_gone(x, kSignIn, 10s));
    // Selects what the name field may already hold, so that the typed name replaces it.
    x.key("a", /*control=*/true);
    x.type("Ann Lee");
    x.key("Return");
    ASSERT_TRUE(x.focus_window(kHome, 20s)) << "no home window";
    EXPECT_TRUE(window_gone(x, kOnboarding, 10s));
  }

  // The token is in the keyring under the server's target, and the service knows the name.
  setenv("ORVIX_DATA_DIR", (folder / "data").c_str(), 1);
  orvix_linux::credentials::SecretServiceCredentialStore keyring;
  auto token =
      keyring.read(orvix_desktop::credentials::session_credential_target(devserver.service()));
  // Both levels have to hold a value, because **token below dereferences twice.
  ASSERT_TRUE(token && *token) << "no session token in the keyring";
  std::optional<std::pair<long, std::string>> me;
  // The name may reach the service a moment after the home window opens. The last answer stays in
  // me, so the checks after the loop report what was really received.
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
    Program again(devserver.service(), folder / "data", xserver.display());
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(x.focus_window(kHome, 20s)) << "no home window after a restart";
    // The absence of a window proves something only after it has had time to appear.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(x.has_window(kSignIn)) << "the saved session was not used";
  }
  // A failed ASSERT returns before this line, which leaves the folder and its devserver.log in
  // place.
  std::filesystem::remove_all(folder);
}

}  // namespace
