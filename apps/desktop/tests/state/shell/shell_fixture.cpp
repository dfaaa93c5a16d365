/*
 * Gives a test a private folder and a captured log, runs the real app set-up with hooks that
 * mostly count or record requests, and drains pending work on demand. Construction prepares only
 * the folder and logger, so a test can put a store file in place or change store_file before
 * set_up. From then on the Shell is reached through the App's global, and tests act on it and call
 * settle before checking what the hooks recorded. Teardown runs the other way: writes end first,
 * then the log, then the folder.
 */
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "apps/desktop/tests/support/written_store.h"

#include "apps/desktop/tests/support/placeholder_window.h"
#include "apps/desktop/src/state/shell/store_saves.h"
#include "apps/desktop/src/app/default_shell_hooks.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/window.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

namespace orvix_desktop::testing {

ShellFixture::ShellFixture() {
  // The process id and test name keep processes running at once apart: process 4711 running
  // QuitDuringTheReadLosesNothing gets shell-test-4711-QuitDuringTheReadLosesNothing. A folder
  // left under the same name is emptied first.
  folder = std::filesystem::temp_directory_path() /
           ("shell-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  store_file = folder / "local.json";
  // The sink keeps a reference to log_, so the loggers must be dropped before that member is
  // destroyed. With the empty logger name, an info message "x" is captured as "info : x".
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
  sink->set_pattern("%l %n: %v");
  spdlog::drop_all();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  spdlog::default_logger()->set_level(spdlog::level::trace);
}

ShellFixture::~ShellFixture() {
  // The store's writer thread may still be writing into the folder, so it has to finish before the
  // folder is removed.
  desktop_test::wait_for_store_writes(app);
  spdlog::drop_all();
  // The overload with an error code reports failure without throwing; an exception leaving a
  // destructor would end the whole test program.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

shell::ShellHooks ShellFixture::recording_hooks() {
  auto placeholder = [](std::string title) {
    return [title](kit::App& a) { return shell::open_placeholder_window(a, {.title = title}); };
  };
  // Hooks not replaced below keep their default behaviour.
  shell::ShellHooks hooks = app::default_shell_hooks();
  hooks.open_home_window = placeholder("Orvix");
  hooks.open_sign_in_window = placeholder("Sign in to Orvix");
  hooks.open_onboarding_window = placeholder("Welcome to Orvix");
  hooks.open_settings_window = [this](kit::App&, std::optional<shell::SettingsTab>) {
    ++settings_opened;
  };
  hooks.refresh_account = [this](shell::Shell&, kit::Context<shell::Shell>&) {
    ++account_refreshes;
  };
  hooks.accept_invitation = [this](shell::Shell&, kit::Context<shell::Shell>&, std::string room,
                                   std::string token) {
    accepted_invitations.emplace_back(std::move(room), std::move(token));
  };
  // The calls here are stand-ins, which the call steps must not touch.
  hooks.resume_held_call = [](kit::App&, kit::Entity<call::Call>) {};
  hooks.held_call_gone = [](kit::App&, kit::Entity<call::Call>) {};
  hooks.sync_call_windows = [](kit::App&, kit::Entity<call::Call>) {};
  hooks.start_call = [this](shell::Shell& shell, kit::Context<shell::Shell>&,
                            shell::CallRequest request) {
    started_calls.push_back(request);
    shell.current_call = shell::CallSlot{.call = fake_call(), .subscription = {}};
  };
  // The hooks live in the App's globals as long as the App, and so does this lambda, which
  // its coroutine frames refer to.
  hooks.leave_call_at_quit = [this](kit::App&, kit::Entity<call::Call>) -> kit::Task<void> {
    // Counted before any wait, so a leave that never ends shows as leaves_started 1 and
    // leaves_done 0.
    ++leaves_started;
    if (!leave_takes) {
      for (;;) co_await kit::sleep(executor, std::chrono::hours(1));
    }
    co_await kit::sleep(executor, *leave_takes);
    ++leaves_done;
  };
  return hooks;
}

void ShellFixture::set_up(shell::Session session) {
  app::set_up_app(app, app::Launch{.session = std::move(session), .urls = urls},
                  app::SetUpDeps{.hooks = recording_hooks(), .store_file = store_file});
  settle();
}

kit::Entity<call::Call> ShellFixture::fake_call() {
  // stand_ins_ keeps a handle to each entity. The returned handle only claims to be a Call;
  // reading through it would treat a StandIn as one.
  stand_ins_.push_back(app.insert(StandIn{}));
  return kit::Entity<call::Call>(stand_ins_.back().ref());
}

void ShellFixture::enter_call(const std::string& room) {
  app.update(shell::global_shell(app), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    // This goes through the installed hook, so started_calls gains an entry here too.
    shell::shell_hooks(app).start_call(shell, cx,
                                       shell::CallRequest{.room_id = room, .room_name = room});
  });
}

void ShellFixture::settle() {
  // Tasks can queue effects and effects can start tasks, hence a run on both sides of the flush.
  executor.run_until_idle();
  app.flush_effects();
  executor.run_until_idle();
  // Saves are written on the store's own thread: wait for them, then take their outcomes.
  if (app.has_global<shell::GlobalShell>()) {
    app.update(shell::global_shell(app),
               [](shell::Shell& s, kit::Context<shell::Shell>&) { shell::flush_store_saves(s); });
    // Taking the save outcomes can queue more work, so the same round is repeated.
    executor.run_until_idle();
    app.flush_effects();
    executor.run_until_idle();
  }
}

void ShellFixture::close_window(kit::WindowId id) {
  for (auto* host : windows.hosts()) {
    // The id is looked up again for each host, and an id without a window closes nothing.
    if (kit::Window* w = app.window(id); w && &host->delegate == w) host->request_close();
  }
  settle();
}

std::vector<std::string> ShellFixture::window_titles() const {
  std::vector<std::string> titles;
  for (const auto* host : windows.hosts()) titles.push_back(host->options.title);
  return titles;
}

}  // namespace orvix_desktop::testing
