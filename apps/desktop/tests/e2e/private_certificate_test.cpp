// A service behind a certificate of its own certificate authority, as a team's service or the
// development server under --tls is: the real program signs in through both of its HTTPS
// origins once the CA is trusted (here through SSL_CERT_FILE, as the development server does for
// the program it starts), and without it is refused with a sentence that says the certificate
// is not trusted, while the log says why.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSignIn = "SignInWindow";

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrivateCertificate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = end_to_end_unavailable(); !why.empty()) GTEST_SKIP() << why;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    devserver_.emplace(folder_ / "devserver.log",
                       std::vector<std::string>{"--tls", "--state-dir", (folder_ / "state")});
    ASSERT_TRUE(devserver_->running()) << "the development server did not start";
    ASSERT_TRUE(devserver_->service().starts_with("https://")) << devserver_->service();
    ASSERT_TRUE(devserver_->reserve().starts_with("https://")) << devserver_->reserve();
    ASSERT_TRUE(std::filesystem::exists(ca()));
  }

  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(folder_);
  }

  std::filesystem::path ca() const { return folder_ / "state" / "ca.pem"; }
  std::vector<std::string> origins() const { return {"--reserve", devserver_->reserve()}; }

  const std::filesystem::path folder_ =
      std::filesystem::path(::testing::TempDir()) / "orvix-private-certificate";
  std::optional<Devserver> devserver_;
};

TEST_F(PrivateCertificate, ATrustedCaSignsInAndAnUntrustedOneIsRefusedWithASentence) {
  {
    Person alice("alice", folder_, {"SSL_CERT_FILE=" + ca().string()});
    ASSERT_EQ(alice.problem(), "");
    const auto problem = sign_in(
        alice, devserver_->service(),
        [this](const std::string& address) { return devserver_->code_for(address); },
        "alice@example.com", "Alice Adams", origins());
    EXPECT_EQ(problem, "");
    alice.stop();
  }

  // Nothing names the CA: only the system's store, which does not hold it.
  Person bob("bob", folder_);
  ASSERT_EQ(bob.problem(), "");
  std::vector<std::string> args = {"--server", devserver_->service(), "--regular"};
  for (const auto& arg : origins()) args.push_back(arg);
  ASSERT_TRUE(bob.start(args));
  auto window = bob.wait_for(kSignIn, "continue", 30s);
  ASSERT_TRUE(window) << "no sign-in window";
  bob.x().focus(window->native);
  bob.keys().type("bob@example.com");
  bob.keys().key("Return");
  std::optional<std::string> shown;
  for (const auto until = Clock::now() + 20s; !shown && Clock::now() < until;
       std::this_thread::sleep_for(100ms)) {
    for (const auto& w : bob.windows()) {
      if (w.view.find(kSignIn) == std::string::npos) continue;
      if (const auto* text = w.text_with("certificate")) shown = text->text;
    }
  }
  ASSERT_TRUE(shown) << "the sign-in window did not say the certificate is not trusted";
  EXPECT_NE(shown->find("doesn't trust"), std::string::npos) << *shown;
  // A sentence, not the library's words or the address.
  EXPECT_EQ(shown->find("SSL"), std::string::npos) << *shown;
  EXPECT_EQ(shown->find("127.0.0.1"), std::string::npos) << *shown;
  EXPECT_FALSE(devserver_->code_for("bob@example.com")) << "the sign-in reached the service";
  // The log has the cause.
  EXPECT_NE(file_text(bob.log()).find("unable to get local issuer certificate"), std::string::npos);
  bob.stop();
}

}  // namespace
}  // namespace desktop_test
