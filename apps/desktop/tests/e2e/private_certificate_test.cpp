// A service and a media server behind certificates of their own certificate authority, as a
// team's are or the development server's under --tls and --media-tls: once the CA is trusted
// (here through SSL_CERT_FILE, as the development server does for the program it starts), the
// real program signs in through both of the service's HTTPS origins and joins a call on the
// media server's wss:// address; without it, it is refused with a sentence that says the
// certificate is not trusted, while the log says why.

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

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PrivateCertificate : public DevserverRun {
 protected:
  PrivateCertificate() : DevserverRun("orvix-private-certificate") {}

  std::vector<std::string> devserver_args() const override {
    return {"--tls", "--media-tls", "--state-dir", folder_ / "state"};
  }
  void SetUp() override {
    DevserverRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(devserver_->service().starts_with("https://")) << devserver_->service();
    ASSERT_TRUE(devserver_->reserve().starts_with("https://")) << devserver_->reserve();
    ASSERT_TRUE(devserver_->media_url().starts_with("wss://")) << devserver_->media_url();
    ASSERT_TRUE(std::filesystem::exists(ca()));
  }

  std::filesystem::path ca() const { return folder_ / "state" / "ca.pem"; }
  std::vector<std::string> origins() const { return {"--reserve", devserver_->reserve()}; }
};

TEST_F(PrivateCertificate, ATrustedCaSignsInAndAnUntrustedOneIsRefusedWithASentence) {
  {
    Person alice("alice", folder_, {"SSL_CERT_FILE=" + ca().string()});
    ASSERT_EQ(alice.problem(), "");
    const auto problem = sign_in(
        alice, devserver_->service(),
        [this](const std::string& address) { return devserver_->code_for(address); },
        "alice@example.com", "Alice Adams", origins());
    ASSERT_EQ(problem, "");
    // A quick call goes to the media server on wss://, under the same authority.
    ASSERT_TRUE(alice.click(kHome, "quick", 15s)) << "home shows no quick call";
    EXPECT_TRUE(alice.wait_for(kCallWindow, "call-timer", 30s))
        << "the call on wss:// did not connect:\n"
        << file_text(alice.log());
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
