// Start-up after logging, with an in-memory keyring and a recording application seam.

#include "apps/desktop/src/app/startup.h"

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "platform/linux/testing/in_memory_credential_store.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

namespace orvix_desktop::app {
namespace {

using orvix_linux::credentials::CredentialError;
using orvix_linux::credentials::InMemoryCredentialStore;

// Drives run_launch from command-line words to the Launch handed over to the application, and
// keeps what arrived there. The fixture supplies the keyring, the application, the error output
// and the default origins, and catches the log in a string. Bad arguments must end with code 2
// before the application runs. For good ones the saved sign-in is read on another thread while the
// application starts, and run collects it with take_saved_sign_in. The tests at the end check the
// program's version against its package, and the queue of opened links.
class RecordingApplication final : public Application {
 public:
  std::expected<void, std::string> run(Launch launch) override {
    // Has to come before the wait on the next line: the slow keyring below answers only after this
    // signal, so in the other order the read would run into its time limit.
    if (on_run) on_run();
    // Fills in the session's token, so it must run before the session is moved into the list.
    take_saved_sign_in(launch);
    sessions.push_back(std::move(launch.session));
    queue = std::move(launch.urls);
    credentials = std::move(launch.credentials);
    return {};
  }
  std::function<void()> on_run;  // before the application waits for the saved sign-in
  std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials;
  std::vector<shell::Session> sessions;
  std::shared_ptr<shell::UrlQueue> queue;
};

class Launch : public testing::Test {
 protected:
  void SetUp() override {
    // Variables set in the surrounding environment would otherwise carry over into the launch
    // under test.
    unsetenv("ORVIX_DATA_DIR");
    unsetenv("YANTCALL_DATA_DIR");
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    // Level, logger name, message: the tests search for whole pieces such as "warning
    // orvix_desktop: no saved sign-in", so they depend on this pattern.
    sink->set_pattern("%l %n: %v");
    // Loggers left from an earlier test could still point at that test's stream, so they go before
    // the new default is set.
    spdlog::drop_all();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
    spdlog::default_logger()->set_level(spdlog::level::trace);
  }
  // The loggers write into log_, which goes with the test: they go first.
  void TearDown() override { spdlog::drop_all(); }

  // Start-up reads the saved sign-in from store_, while app_store_ is only handed on to the
  // application. Keeping them apart lets a test tell which one arrived.
  int launch(std::vector<std::string_view> args) {
    LaunchDeps deps{
        .credentials = store_,
        .app_credentials = app_store_,
        .application = app_,
        .write_error = [this](std::string_view text) { stderr_ += text; },
        .user = "ann",
        .origins = {"https://primary.test", "https://reserve.test"},
    };
    return run_launch(args, deps);
  }

  InMemoryCredentialStore store_;
  std::shared_ptr<InMemoryCredentialStore> app_store_ = std::make_shared<InMemoryCredentialStore>();
  RecordingApplication app_;
  std::string stderr_;
  std::ostringstream log_;
};

const std::string kUsage = std::string(kUsageLine) + "\n";

TEST_F(Launch, ValidArgumentsReachTheApplicationWithTheSavedToken) {
  // Saved under the address without a final slash, while the command line below has one: the
  // lookup must find the same entry for both.
  ASSERT_TRUE(store_.write(credentials::session_credential_target("https://own.test"), "tok-1")
                  .has_value());
  EXPECT_EQ(launch({"--server", "https://own.test/", "--room", "r1", "--regular"}), 0);
  ASSERT_EQ(app_.sessions.size(), 1u);
  const shell::Session& s = app_.sessions[0];
  EXPECT_EQ(s.server, "https://own.test/");
  EXPECT_EQ(s.web, "https://own.test/");
  EXPECT_EQ(s.token, "tok-1");
  EXPECT_EQ(s.name, "ann");
  EXPECT_EQ(s.room, "r1");
  EXPECT_TRUE(s.regular);
  EXPECT_EQ(s.failover, nullptr);  // --server alone: no failover
  EXPECT_TRUE(stderr_.empty());
  ASSERT_NE(app_.queue, nullptr);
  EXPECT_EQ(app_.credentials, app_store_);

  const std::string log = log_.str();
  EXPECT_NE(log.find("info orvix_desktop: orvix 0.7.0 (" + std::string(architecture()) +
                     "), server https://own.test/\n"),
            std::string::npos)
      << log;
  // The saved token must not get into the log.
  EXPECT_EQ(log.find("tok-1"), std::string::npos);
}

TEST_F(Launch, DefaultsGiveTheSessionTheFailoverPair) {
  EXPECT_EQ(launch({}), 0);
  ASSERT_EQ(app_.sessions.size(), 1u);
  ASSERT_NE(app_.sessions[0].failover, nullptr);
  EXPECT_EQ(app_.sessions[0].failover->primary(), "https://primary.test");
  EXPECT_EQ(app_.sessions[0].failover->reserve(), "https://reserve.test");
  EXPECT_FALSE(app_.sessions[0].token.has_value());
}

TEST_F(Launch, UsageErrorsWriteTheUsageLineAndStopBeforeTheApplication) {
  // Four ways to end at the usage line: --help itself, an option without its value, an option
  // joined to its value by "=", and a stray word.
  for (std::vector<std::string_view> args :
       {std::vector<std::string_view>{"--help"}, {"--name"}, {"--server=https://a"}, {"x"}}) {
    // Error text adds up across launches, so it is emptied before each one.
    stderr_.clear();
    EXPECT_EQ(launch(args), 2);
    EXPECT_EQ(stderr_, kUsage);
  }
  EXPECT_TRUE(app_.sessions.empty());
}

TEST_F(Launch, BadOriginsExplainThenWriteTheUsageLine) {
  // The address has a path, "/api", so it is not a bare origin, and the explanation comes before
  // the usage line.
  EXPECT_EQ(launch({"--reserve", "https://b.test/api"}), 2);
  EXPECT_EQ(stderr_, "Failover requires two distinct HTTPS origins.\n" + kUsage);

  stderr_.clear();
  // Plain HTTP to a named host is refused, whereas the loopback address in the next test is
  // accepted.
  EXPECT_EQ(launch({"--server", "http://orvix.example"}), 2);
  EXPECT_EQ(stderr_, std::string(kPlainHttpError) + "\n" + kUsage);
  EXPECT_TRUE(app_.sessions.empty());
}

TEST_F(Launch, WithoutAKeyringTheRunGoesOnSignedOut) {
  // A keyring that fails is not a start-up error: the launch still returns 0, the session has no
  // token, and the reason goes into the log as a warning.
  store_.fail_with(CredentialError{CredentialError::Kind::Unavailable, "no keyring answered"});
  // The query is there for its value, which must not appear in the log when the server address is
  // written.
  EXPECT_EQ(launch({"--server", "http://127.0.0.1:8080?access_token=secret"}), 0);
  ASSERT_EQ(app_.sessions.size(), 1u);
  EXPECT_FALSE(app_.sessions[0].token.has_value());
  const std::string log = log_.str();
  EXPECT_NE(log.find("warning orvix_desktop: no saved sign-in: no keyring answered"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// A keyring that answers only once the application has started: start-up must not wait for it
// before the UI starts, and what it answers still reaches the session.
class KeyringAnsweringAfterTheUiStarts final : public orvix_linux::credentials::CredentialStore {
 public:
  std::expected<std::optional<std::string>, CredentialError> read(std::string_view) override {
    read_thread = std::this_thread::get_id();
    // Waits up to 5 seconds for the signal from run. Running out of time gives an error instead of
    // a token, so a launch that waits for the keyring first fails the test and does not hang. A
    // promise gives out its future only once, so this store can serve a single read.
    if (ui_started.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      return std::unexpected(CredentialError{CredentialError::Kind::Unavailable,
                                             "read before the UI started"});
    }
    return std::optional<std::string>("tok-late");
  }
  std::expected<void, CredentialError> write(std::string_view, std::string_view) override {
    return {};
  }
  std::expected<void, CredentialError> remove(std::string_view) override { return {}; }

  std::promise<void> ui_started;
  std::thread::id read_thread;
};

TEST_F(Launch, TheSavedSignInIsReadWhileTheUiStarts) {
  KeyringAnsweringAfterTheUiStarts keyring;
  // Runs inside run on the test's own thread, just before that thread starts to wait for the
  // token. The promise can be set only once, so the application may run only once here.
  app_.on_run = [&] { keyring.ui_started.set_value(); };
  // Built by hand because the fixture's launch always uses its own in-memory store.
  LaunchDeps deps{
      .credentials = keyring,
      .app_credentials = app_store_,
      .application = app_,
      .write_error = [this](std::string_view text) { stderr_ += text; },
      .user = "ann",
      .origins = {"https://primary.test", "https://reserve.test"},
  };
  EXPECT_EQ(run_launch(std::vector<std::string_view>{}, deps), 0);
  ASSERT_EQ(app_.sessions.size(), 1u);
  EXPECT_EQ(app_.sessions[0].token, "tok-late");
  // The read must have happened on another thread; on this one it would have held up the start of
  // the UI.
  EXPECT_NE(keyring.read_thread, std::this_thread::get_id());
  EXPECT_EQ(log_.str().find("no saved sign-in"), std::string::npos) << log_.str();
}

// The version the program logs is the one its package carries: both come from the project's.
TEST(Version, TheProgramAndItsPackageHaveOneVersion) {
  // Reads the package settings that the build left in its folder, so the test needs a configured
  // build to pass.
  std::ifstream config(std::string(ORVIX_BINARY_DIR) + "/CPackConfig.cmake");
  ASSERT_TRUE(config) << "no package settings in the build folder";
  const std::string text((std::istreambuf_iterator<char>(config)), {});
  EXPECT_NE(text.find("set(CPACK_PACKAGE_VERSION \"" + std::string(kVersion) + "\")"),
            std::string::npos)
      << "the program is " << kVersion;
}

TEST(UrlQueue, KeepsOrderAndDropsAfterClose) {
  shell::UrlQueue queue;
  int pushed = 0;
  queue.set_on_push([&] { ++pushed; });
  EXPECT_TRUE(queue.push("orvix://join/a"));
  EXPECT_TRUE(queue.push("orvix://join/b"));
  EXPECT_EQ(pushed, 2);
  EXPECT_EQ(queue.try_pop(), "orvix://join/a");
  queue.close();
  EXPECT_FALSE(queue.push("orvix://join/c"));
  EXPECT_EQ(queue.try_pop(), std::nullopt);
}

}  // namespace
}  // namespace orvix_desktop::app
