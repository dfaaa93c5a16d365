// The sign-in window against the team service (orvix-service) whose mail goes by SMTP: with the
// relay up the code step shows, telling the code's lifetime in the mail's own words, and the code
// from the mail signs in; with the relay down the window stays on the e-mail step and shows the
// service's sentence that no code was sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/src/windows/sign_in/sign_in_window.h"
#include "apps/desktop/tests/support/orvix_service.h"
#include "apps/desktop/tests/support/smtp_sink.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::testing {
namespace {

using sign_in::SignInWindow;

class SignInMailTest : public AccountFixture {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvix-sign-in-mail-" + std::to_string(getpid()));
    sink_ = std::make_unique<desktop_test::SmtpSink>(folder_ / "mail");
    down_ = std::make_unique<desktop_test::RefusingPort>();
    // Signing in never reaches the media server: a port nobody answers on stands for it.
    const auto start = [](const std::string& name, int smtp_port) {
      return std::make_unique<desktop_test::OrvixService>(
          desktop_test::OrvixServiceOptions{.folder = folder_ / name,
                                            .media_url = "ws://127.0.0.1:9",
                                            .api_key = "teamkey",
                                            .api_secret = "team-secret",
                                            .smtp_port = smtp_port,
                                            .addresses = {"ann@example.com",
                                                          "bob@example.com"}});
    };
    relay_up_ = start("relay-up", sink_->port());
    relay_down_ = start("relay-down", down_->port());
  }
  static void TearDownTestSuite() {
    relay_up_.reset();
    relay_down_.reset();
    sink_.reset();
    down_.reset();
    std::filesystem::remove_all(folder_);
  }
  void SetUp() override {
    if (!sink_->running()) GTEST_SKIP() << "the SMTP sink did not start (python3-aiosmtpd)";
    ASSERT_TRUE(relay_up_->running()) << "see " << relay_up_->log();
    ASSERT_TRUE(relay_down_->running()) << "see " << relay_down_->log();
  }

  // Starts signed out against `service`, asks for a code for `email` and waits for the answer.
  kit::Entity<SignInWindow> ask_for_code(const desktop_test::OrvixService& service,
                                         const std::string& email) {
    set_up_account(shell::Session{.server = service.url(), .name = "tester"});
    auto window = view<SignInWindow>();
    EXPECT_TRUE(window) << "no sign-in window";
    type_into(app.read(*window).email_input, email);
    update_view<SignInWindow>([](SignInWindow& w, auto& cx) { w.submit_sign_in_email(cx); });
    EXPECT_TRUE(pump_until([&] {
      const SignInWindow& w = app.read(*window);
      return !w.busy() && (w.step == sign_in::Step::Code || !w.error_text.empty());
    })) << "the request for a code never ended";
    return *window;
  }

  // Every text the window shows now, depth first.
  std::vector<std::string> shown(const kit::Entity<SignInWindow>& window) {
    std::vector<std::string> texts;
    kit::Window* open = app.window(app.read(window).window);
    if (open == nullptr) return texts;
    open->prepare_frame();
    const std::function<void(const kit::Element&)> collect = [&](const kit::Element& e) {
      if (e.kind() == kit::Element::Kind::Text) texts.push_back(e.text());
      for (const auto& child : e.child_elements()) collect(child);
    };
    collect(*open->root_element());
    return texts;
  }

  static std::filesystem::path folder_;
  static std::unique_ptr<desktop_test::SmtpSink> sink_;
  static std::unique_ptr<desktop_test::RefusingPort> down_;
  static std::unique_ptr<desktop_test::OrvixService> relay_up_;
  static std::unique_ptr<desktop_test::OrvixService> relay_down_;
};

std::filesystem::path SignInMailTest::folder_;
std::unique_ptr<desktop_test::SmtpSink> SignInMailTest::sink_;
std::unique_ptr<desktop_test::RefusingPort> SignInMailTest::down_;
std::unique_ptr<desktop_test::OrvixService> SignInMailTest::relay_up_;
std::unique_ptr<desktop_test::OrvixService> SignInMailTest::relay_down_;

TEST_F(SignInMailTest, TheCodeFromTheMailSignsIn) {
  auto window = ask_for_code(*relay_up_, "ann@example.com");
  ASSERT_EQ(app.read(window).step, sign_in::Step::Code);
  EXPECT_EQ(app.read(window).error_text, "");
  const auto code = sink_->code_for("ann@example.com", std::chrono::seconds(5));
  ASSERT_TRUE(code) << "no mail reached the sink";
  // The window and the mail tell the same lifetime.
  static const std::regex kLifetime("The code works for [0-9]+ minutes");
  std::string told;
  for (const auto& text : shown(window)) {
    if (std::smatch found; std::regex_search(text, found, kLifetime)) told = found[0];
  }
  ASSERT_FALSE(told.empty()) << "the code step tells no lifetime";
  const auto mails = sink_->mails();
  ASSERT_FALSE(mails.empty());
  EXPECT_NE(mails.back().body.find(told), std::string::npos)
      << "the window says \"" << told << "\"; the mail says:\n" << mails.back().body;
  type_into(app.read(window).code_input, *code);
  ASSERT_TRUE(pump_until([&] { return shell().principal.has_value(); })) << "not signed in";
  EXPECT_EQ(shell().principal->email, "ann@example.com");
}

TEST_F(SignInMailTest, AMailTheRelayCannotTakeIsShownAsASentence) {
  auto window = ask_for_code(*relay_down_, "bob@example.com");
  EXPECT_EQ(app.read(window).step, sign_in::Step::Email);
  EXPECT_THAT(shown(window),
              ::testing::Contains("The sign-in code could not be sent. Try again in a few minutes."));
  EXPECT_FALSE(shell().principal);
}

// The service lets in only whom it lists or invites: the window says so before anyone types,
// and an address it refuses gets the service's sentence and no mail.
TEST_F(SignInMailTest, TheWindowTellsWhoMaySignInAndARefusedAddressGetsASentenceAndNoMail) {
  const std::size_t mails = sink_->mails().size();
  auto window = ask_for_code(*relay_up_, "zed@elsewhere.example");
  EXPECT_TRUE(pump_until([&] { return !app.read(window).sign_up_footer.empty(); }))
      << "the footer never came";
  EXPECT_THAT(shown(window), ::testing::Contains("Orvix is invite-only for now."));
  EXPECT_EQ(app.read(window).step, sign_in::Step::Email);
  EXPECT_THAT(shown(window),
              ::testing::Contains("This e-mail address cannot sign in to this Orvix service. Ask "
                                  "the person who runs it for an invitation."));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a mail would be in by now
  EXPECT_EQ(sink_->mails().size(), mails) << "a refused address got mail";
  EXPECT_FALSE(shell().principal);
}

}  // namespace
}  // namespace orvix_desktop::testing
