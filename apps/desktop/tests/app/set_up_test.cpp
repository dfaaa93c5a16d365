// Set-up: the store read, the session, what opens first, and when the program ends by itself.

#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/services/key_bindings/actions.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "core/store/store_file.h"
#include "platform/linux/credentials/keyring_worker.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace orvix_desktop::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Starts the program through set_up or set_up_app with varied sessions, store files and window
// hooks, then reads the Shell, the open windows and the quit count. A store file has to be written
// before set-up, since that is when it is read. Windows open in deferred work, so tests that
// change the Shell settle before they look at the result. Many of the tests turn on one rule: the
// program quits when its last window is gone, unless a call is still running.
class ShellSetUp : public ShellFixture {};

// One row of the table: the session given to set-up, then the titles of the windows expected,
// whether a sign-in is asked for, and the ids of the rooms whose calls are started.
struct FirstWindowCase {
  std::string name;
  shell::Session session;
  std::vector<std::string> windows;
  bool sign_in_requested;
  std::vector<std::string> calls;
};

TEST_F(ShellSetUp, FirstWindowFollowsSessionAndCommandLine) {
  const std::vector<FirstWindowCase> cases = {
      {"signed out", {.name = "ann"}, {"Sign in to Orvix"}, true, {}},
      {"saved token", {.name = "ann", .token = "t"}, {"Orvix"}, false, {}},
      {"--name without token",
       {.name = "Ann", .name_from_command_line = true},
       {"Orvix"},
       false,
       {}},
      {"--room without token", {.name = "ann", .room = "r-1"}, {}, false, {"r-1"}},
      {"--room with token", {.name = "ann", .token = "t", .room = "r-2"}, {}, false, {"r-2"}},
  };
  // Each row gets its own executor, window system and App, so windows and counts from one row
  // cannot show up in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::testing::FakeExecutor executor;
    kit::testing::FakeWindowSystem windows;
    kit::App app{{.executor = executor, .window_system = &windows}};
    std::vector<std::string> calls;
    shell::ShellHooks hooks = recording_hooks();
    hooks.start_call = [&calls](shell::Shell&, kit::Context<shell::Shell>&, shell::CallRequest r) {
      EXPECT_EQ(r.room_name, r.room_id);
      EXPECT_FALSE(r.name_is_stand_in);
      calls.push_back(r.room_id);
    };
    // No store file is given, so the outcome depends on the row's session alone.
    app::set_up_app(app, app::Launch{.session = c.session, .urls = urls},
                    app::SetUpDeps{.hooks = hooks, .store_file = std::nullopt});
    // Effects flushed after the first run can queue more work, so the executor runs again before
    // anything is checked.
    executor.run_until_idle();
    app.flush_effects();
    executor.run_until_idle();

    std::vector<std::string> titles;
    for (const auto* host : windows.hosts()) titles.push_back(host->options.title);
    EXPECT_EQ(titles, c.windows);
    EXPECT_EQ(calls, c.calls);
    const shell::Shell& shell = app.read(shell::global_shell(app));
    EXPECT_EQ(shell.sign_in_request.has_value(), c.sign_in_requested);
    EXPECT_EQ(shell.sign_in_count, c.sign_in_requested ? 1u : 0u);
    // True only for the rows that expect exactly the main window; the sign-in row has a window
    // too, but it must not be recorded as the main one.
    EXPECT_EQ(shell.main_window.has_value(), c.windows == std::vector<std::string>{"Orvix"});
    EXPECT_FALSE(shell.main_window_opening);
    // The two --room rows end with no window open, and even they must not make the program quit.
    EXPECT_EQ(windows.quits, 0);
  }
}

TEST_F(ShellSetUp, SavedNameReplacesTheDefaultUnlessGivenOnTheCommandLine) {
  orvix_core::store::Store saved;
  saved.name = "Saved Ann";
  // Written before set_up, which reads it; a failed write stops the test here, as the name check
  // would otherwise fail for the wrong reason.
  ASSERT_TRUE(orvix_core::store::save_store_to(saved, store_file));

  set_up({.name = "ann", .token = "t"});
  // "ann" was not marked as coming from the command line, so it counts as a default and gives way
  // to the saved name.
  EXPECT_EQ(shell().session.name, "Saved Ann");
  EXPECT_EQ(shell().store.name, "Saved Ann");
  EXPECT_EQ(account_refreshes, 1);
}

TEST_F(ShellSetUp, CommandLineNameWins) {
  orvix_core::store::Store saved;
  saved.name = "Saved Ann";
  ASSERT_TRUE(orvix_core::store::save_store_to(saved, store_file));
  // The mark on the name has two effects here: the saved name does not replace it, and the main
  // window opens although there is no token.
  set_up({.name = "Given", .name_from_command_line = true});
  EXPECT_EQ(shell().session.name, "Given");
  EXPECT_THAT(window_titles(), ElementsAre("Orvix"));
}

TEST_F(ShellSetUp, UnreadableStoreStartsFromDefaultsAndIsKeptAside) {
  std::ofstream(store_file) << "{}";  // no rooms, no history
  set_up({.name = "ann", .token = "t"});
  EXPECT_EQ(shell().store, orvix_core::store::Store{});
  EXPECT_FALSE(std::filesystem::exists(store_file));
  bool kept = false;
  // The name the file is kept under has an ending that varies, so the folder is searched by
  // prefix.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    kept |= entry.path().filename().string().starts_with("local.json.bad-");
  }
  EXPECT_TRUE(kept);
}

TEST_F(ShellSetUp, ClosingTheSignInWindowEndsTheRequestAndQuits) {
  set_up({.name = "ann"});
  ASSERT_THAT(window_titles(), ElementsAre("Sign in to Orvix"));
  // The sign-in window is the only one open and no call is running, so closing it must both drop
  // the request and quit.
  close_window(app.windows().front().id());
  EXPECT_FALSE(shell().sign_in_request);
  EXPECT_EQ(windows.quits, 1);
}

// An open of the sign-in window deferred in the same turn as the end of the sign-in (the window
// closed while a refusal asked for it again) opens nothing: there is no sign-in to ask for.
TEST_F(ShellSetUp, ASignInWindowDeferredAfterTheSignInEndedStaysClosed) {
  set_up({.name = "ann"});
  ASSERT_THAT(window_titles(), ElementsAre("Sign in to Orvix"));
  close_window(app.windows().front().id());
  app.update(shell::global_shell(app), [](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    // Both calls run within one update, so the deferred opening gets its turn only after the
    // request has been cleared, and has to look at the request again at that point.
    account::request_sign_in(s, cx, std::nullopt);
    shell::clear_sign_in_request(s, cx);
  });
  settle();
  EXPECT_THAT(window_titles(), IsEmpty());
  EXPECT_FALSE(shell().sign_in_request);
}

// A window that cannot open says so in the log under its own target; the sign-in then ends.
TEST_F(ShellSetUp, AWindowThatCannotOpenIsLogged) {
  // Takes the place of both window openers and fails as a window system without a display would,
  // so that each failure can be found in the log by its own text.
  const auto refuse = [](kit::App&) -> std::expected<kit::AnyWindowHandle, kit::Error> {
    return std::unexpected(kit::Error{kit::Error::Kind::WindowSystem, "no display"});
  };
  shell::ShellHooks hooks = recording_hooks();
  hooks.open_sign_in_window = refuse;
  hooks.open_onboarding_window = refuse;
  app::set_up_app(app, app::Launch{.session = {.name = "ann"}, .urls = urls},
                  app::SetUpDeps{.hooks = hooks, .store_file = store_file});
  settle();
  EXPECT_NE(log().find("warning orvix_desktop::sign_in: open sign-in: no display"), std::string::npos)
      << log();
  EXPECT_FALSE(shell().sign_in_request);

  home::default_home_actions().edit_name(app);  // "Change your name" in the side panel
  settle();
  EXPECT_NE(log().find("warning orvix_desktop::sign_in: open onboarding: no display"),
            std::string::npos)
      << log();
}

TEST_F(ShellSetUp, ClosingTheMainWindowDuringACallKeepsRunning) {
  set_up({.name = "ann", .token = "t"});
  enter_call("r-1");
  close_window(shell().main_window->id());
  EXPECT_FALSE(shell().main_window);
  EXPECT_EQ(windows.quits, 0);
  EXPECT_THAT(window_titles(), IsEmpty());

  // The call is taken out of its slot by hand, with no window closing to prompt a check, so the
  // test asks for the quit check itself.
  app.update(shell::global_shell(app),
             [](shell::Shell& s, kit::Context<shell::Shell>&) { s.current_call.reset(); });
  shell::quit_when_no_windows(app);
  settle();
  EXPECT_EQ(windows.quits, 1);
}

TEST_F(ShellSetUp, MainWindowOpensOnceAndNeverWhileQuitting) {
  set_up({.name = "ann", .token = "t"});
  const auto first = shell().main_window;
  app.update(shell::global_shell(app), [](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    // Only the Shell's record of the window is dropped; the window itself stays open, which is why
    // two titles are expected below. The second request in the same update must see that an
    // opening is already under way, as main_window is still empty then.
    s.main_window.reset();
    shell::ensure_main_window(s, cx);
    shell::ensure_main_window(s, cx);
  });
  settle();
  EXPECT_EQ(window_titles().size(), 2u);  // the first one and exactly one more
  EXPECT_NE(shell().main_window, first);

  app.update(shell::global_shell(app), [](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    s.main_window.reset();
    // Set before the request, so the missing main window is not replaced and the count stays at
    // two.
    s.quitting = true;
    shell::ensure_main_window(s, cx);
  });
  settle();
  EXPECT_EQ(window_titles().size(), 2u);
  EXPECT_FALSE(shell().main_window_opening);
}

TEST_F(ShellSetUp, MainWindowThatCannotOpenQuits) {
  shell::ShellHooks hooks = recording_hooks();
  hooks.open_home_window = [](kit::App&) -> std::expected<kit::AnyWindowHandle, kit::Error> {
    return std::unexpected(kit::Error{kit::Error::Kind::WindowSystem, "no display"});
  };
  app::set_up_app(app, app::Launch{.session = {.token = "t"}, .urls = urls},
                  app::SetUpDeps{.hooks = hooks, .store_file = store_file});
  settle();
  // The flag has to be cleared on failure as well, or later requests would take the opening to be
  // still under way.
  EXPECT_FALSE(shell().main_window_opening);
  // With no main window and no call there is nothing left to keep the program running.
  EXPECT_EQ(windows.quits, 1);
  EXPECT_NE(log().find("open home: no display"), std::string::npos);
}

// The quit ends the waits of the program's own keyring and of no other: a keyring used after
// this App has gone (the next App's, a test's own) still answers.
TEST_F(ShellSetUp, QuittingEndsTheWaitsOfItsOwnKeyringOnly) {
  using orvix_linux::credentials::CredentialError;
  using orvix_linux::credentials::KeyringWorker;
  // The same object goes to the launch and to the first worker below, and that sharing is what
  // lets the program's quit reach the worker.
  const auto waits = std::make_shared<orvix_linux::credentials::KeyringWaits>();
  app::set_up_app(app,
                  app::Launch{.session = {.name = "ann", .token = "t"},
                              .urls = urls,
                              .keyring_waits = waits},
                  app::SetUpDeps{.hooks = recording_hooks(), .store_file = store_file});
  settle();
  // The limit of an hour cannot run out during the test, so an error after the quit comes from the
  // shared waits and not from a timeout.
  KeyringWorker programs(std::chrono::hours(1), waits);
  // Made without the shared waits, so the quit must leave this worker answering.
  KeyringWorker others(std::chrono::hours(1));
  const auto answer = [] { return std::expected<std::string, CredentialError>("token"); };
  EXPECT_EQ(programs.run<std::string>(answer).value_or(""), "token");
  app.quit();
  settle();
  // The same request succeeded before the quit; now it must fail with the stop text, even though
  // the answer itself would be ready at once.
  const auto after = programs.run<std::string>(answer);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message, orvix_linux::credentials::kKeyringStoppedText);
  EXPECT_EQ(others.run<std::string>(answer).value_or(""), "token");
}

TEST_F(ShellSetUp, OpenSettingsActionReachesTheSettingsWindow) {
  set_up({.name = "ann", .token = "t"});
  // A true result means that a handler took the action; the counter then shows that it was the one
  // that opens settings.
  EXPECT_TRUE(app.dispatch_global_action(key_bindings::settings::OpenSettings{}));
  EXPECT_EQ(settings_opened, 1);
}

}  // namespace
}  // namespace orvix_desktop::testing
