// The real program on an X server of its own, driven by X input, meets the failures a person
// meets off the happy path, and each reaches the window as one of the program's sentences, never
// as the transport's words (an address, a port, curl's message): the sign-in window and home's
// account area with the service down, a quick call once the server is gone, a call window
// whose server is killed mid-call, and a call whose media server has a certificate this computer
// does not trust. The texts are read from the program's layout dump.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/tests/e2e/layout_file.h"
#include "apps/desktop/tests/e2e/x_driver.h"
#include "apps/desktop/tests/support/desktop_program.h"
#include "apps/desktop/tests/support/devserver.h"
#include "apps/desktop/tests/support/private_x_server.h"
#include "apps/desktop/tests/support/x_input.h"

namespace {

using namespace std::chrono_literals;
namespace sentences = orvix_desktop::sentences;
using desktop_test::LaidOutWindow;

constexpr const char* kSignIn = "Sign in to Orvix";
constexpr const char* kHome = "Orvix";

// A loopback port nothing listens on.
int dead_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// Words of the transport and its libraries, which no window shows.
bool library_words(const std::string& text) {
  for (const char* word : {"/api/", "curl", "Couldn't connect", "Failed to connect",
                           "connect failed", "could not connect", "disconnected: ", "port "}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// An address in a sentence (a window may show a room's link elsewhere, for sharing).
bool address_words(const std::string& text) {
  for (const char* word : {"http://", "https://", "127.0.0.1"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

class FailureSentencesOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !std::getenv("ORVIX_TEST_KEYRING")) {
      GTEST_SKIP() << "needs the test session of scripts/run-tests (X and the keyring)";
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("orvix-sentences-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    xserver_.emplace();
    ASSERT_TRUE(xserver_->running());
    keyboard_.emplace(xserver_->display());
    driver_.emplace(xserver_->display());
    ASSERT_TRUE(keyboard_->connected() && driver_->connected());
  }
  void TearDown() override {
    for (const auto& [server, data] : kept_) desktop_test::forget_session_in_keyring(server, data);
    driver_.reset();
    keyboard_.reset();
    xserver_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::filesystem::path dump(const std::string& who) { return folder_ / (who + "-layout.json"); }

  desktop_test::DesktopProgramOptions options(const std::string& server, const std::string& who,
                                              std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--server", server};
    args.insert(args.end(), more.begin(), more.end());
    return {.args = args,
            .data = folder_ / who,
            .display = xserver_->display(),
            .env = {"USER=tester", "ORVIX_LAYOUT_DUMP=" + dump(who).string(), "ORVIX_NO_MIC=1"}};
  }

  // Waits until `check` holds for the window titled `title` (or whose view names `view`).
  std::optional<LaidOutWindow> wait_for(const std::string& who, const std::string& title,
                                        const std::function<bool(const LaidOutWindow&)>& check,
                                        std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::optional<LaidOutWindow> last;
    while (std::chrono::steady_clock::now() < until) {
      for (auto& w : desktop_test::read_layout(dump(who))) {
        if (w.title != title && w.view.find(title) == std::string::npos) continue;
        if (check(w)) return w;
        last = w;
      }
      std::this_thread::sleep_for(100ms);
    }
    if (last) {
      std::string shown;
      for (const auto& t : last->texts) shown += "\n  " + t.text;
      ADD_FAILURE() << title << " shows:" << shown;
    } else {
      ADD_FAILURE() << "no window " << title;
    }
    return std::nullopt;
  }

  // The window shows `sentence` whole, without an address, and nothing with the transport's
  // words in it.
  static void expect_sentence(const LaidOutWindow& w, std::string_view sentence) {
    const auto* shown = w.text_with(std::string(sentence));
    ASSERT_NE(shown, nullptr) << w.title << ": " << sentence;
    EXPECT_FALSE(shown->cut()) << w.title << ": " << sentence;
    EXPECT_FALSE(address_words(shown->text)) << w.title << " shows \"" << shown->text << "\"";
    for (const auto& t : w.texts) {
      EXPECT_FALSE(library_words(t.text)) << w.title << " shows \"" << t.text << "\"";
    }
  }

  // Starts `who`'s program signed in to `devserver` as a new account (its session kept in the
  // keyring until the test ends) and clicks Quick call on its home window; null when a step
  // failed.
  std::unique_ptr<desktop_test::DesktopProgram> quick_call(desktop_test::Devserver& devserver,
                                                           const std::string& who) {
    const auto account = devserver.sign_up(who + "@example.com", "Bo Brandt");
    if (!account) {
      ADD_FAILURE() << "no account for " << who;
      return nullptr;
    }
    if (!desktop_test::keep_session_in_keyring(devserver.service(), folder_ / who,
                                               account->token)) {
      ADD_FAILURE() << "the keyring refused " << who << "'s session";
      return nullptr;
    }
    kept_.emplace_back(devserver.service(), folder_ / who);
    auto program = std::make_unique<desktop_test::DesktopProgram>(
        options(devserver.service(), who, {"--regular"}));
    if (!program->started()) {
      ADD_FAILURE() << who << "'s program did not start";
      return nullptr;
    }
    const auto home = wait_for(who, kHome, [](const LaidOutWindow& w) { return w.has("quick"); });
    if (!home) return nullptr;
    click(*home, "quick");
    return program;
  }

  void click(const LaidOutWindow& w, const std::string& id) {
    const auto* element = w.find(id);
    ASSERT_NE(element, nullptr) << "no " << id << " in " << w.title;
    const auto at = driver_->to_screen(w.native, element->bounds.x + element->bounds.width / 2,
                                       element->bounds.y + element->bounds.height / 2);
    ASSERT_TRUE(at);
    driver_->focus(w.native);
    driver_->click(at->first, at->second);
  }

  std::filesystem::path folder_;
  std::optional<desktop_test::PrivateXServer> xserver_;
  std::optional<desktop_test::XInput> keyboard_;
  std::optional<desktop_test::XDriver> driver_;
  // (service, data folder) of the sessions quick_call() kept in the keyring.
  std::vector<std::pair<std::string, std::filesystem::path>> kept_;
};

TEST_F(FailureSentencesOnX, TheServiceDownReachesSignInAndHomeAsASentence) {
  const std::string server = "http://127.0.0.1:" + std::to_string(dead_port());
  {
    // Sign-in: the code is asked for of a service that is not there.
    desktop_test::DesktopProgram program(options(server, "new"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(keyboard_->focus_window(kSignIn, 20s)) << "no sign-in window";
    keyboard_->type("ann@example.com");
    keyboard_->key("Return");
    const auto shown = wait_for("new", kSignIn, [](const LaidOutWindow& w) {
      return w.text_with(std::string(sentences::kCantReachOrvix)) != nullptr;
    });
    ASSERT_TRUE(shown);
    expect_sentence(*shown, sentences::kCantReachOrvix);
  }
  {
    // Home: a saved session whose account cannot be fetched says so in the account area.
    ASSERT_TRUE(desktop_test::keep_session_in_keyring(server, folder_ / "kept", "kept-token"));
    desktop_test::DesktopProgram program(options(server, "kept"));
    ASSERT_TRUE(program.started());
    const auto shown = wait_for("kept", kHome, [](const LaidOutWindow& w) {
      return w.text_with(std::string(sentences::kCantReachOrvix)) != nullptr;
    });
    ASSERT_TRUE(shown);
    expect_sentence(*shown, sentences::kCantReachOrvix);
    desktop_test::forget_session_in_keyring(server, folder_ / "kept");
  }
}

TEST_F(FailureSentencesOnX, ACallWhoseServerIsKilledReconnectsAndAQuickCallAfterSaysWhy) {
  desktop_test::Devserver devserver(folder_ / "devserver.log");
  ASSERT_TRUE(devserver.running());
  const auto program = quick_call(devserver, "bo");
  ASSERT_TRUE(program);
  auto call = wait_for("bo", "Regular", [](const LaidOutWindow& w) {
    return w.has("call-timer") && w.has("leave");
  });
  ASSERT_TRUE(call) << "the quick call did not connect";

  devserver.kill_now();
  call = wait_for("bo", "Regular", [](const LaidOutWindow& w) {
    return w.text_with("Reconnecting\u2026") != nullptr;
  });
  ASSERT_TRUE(call);
  expect_sentence(*call, "Reconnecting\u2026");

  // Left, and a quick call again, twice, with the server gone: the home window says why.
  click(*call, "leave");
  auto home = wait_for("bo", kHome, [](const LaidOutWindow& w) { return w.has("quick"); });
  ASSERT_TRUE(home);
  click(*home, "quick");
  std::this_thread::sleep_for(500ms);
  click(*home, "quick");
  home = wait_for("bo", kHome, [](const LaidOutWindow& w) {
    return w.text_with(std::string(sentences::kCantReachOrvix)) != nullptr;
  });
  ASSERT_TRUE(home);
  expect_sentence(*home, sentences::kCantReachOrvix);
}

TEST_F(FailureSentencesOnX, AMediaServerWhoseCertificateIsNotTrustedIsSaidSo) {
  // The service on plain loopback, the media server on wss:// with a certificate of the
  // development server's own authority, which this computer does not trust.
  desktop_test::Devserver devserver(folder_ / "devserver.log",
                                    {"--media-tls", "--state-dir", (folder_ / "state").string()});
  ASSERT_TRUE(devserver.running());
  ASSERT_TRUE(devserver.media_url().starts_with("wss://")) << devserver.media_url();
  const auto program = quick_call(devserver, "bo");
  ASSERT_TRUE(program);
  // Said at once, whole, in the call window: trying again would not help.
  const auto shown = wait_for("bo", "Regular", [](const LaidOutWindow& w) {
    for (const auto& t : w.texts) {
      if (t.text == sentences::kCallCertificateNotTrusted && !t.cut()) return true;
    }
    return false;
  });
  ASSERT_TRUE(shown);
  for (const auto& t : shown->texts) {
    EXPECT_FALSE(library_words(t.text)) << "the call window shows \"" << t.text << "\"";
  }
}

}  // namespace
