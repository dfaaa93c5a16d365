/*
 * Opens the home and sign-in windows through the hooks and keeps the Shell's record of them in
 * step. Requests made inside a Shell update only set state and defer the opening; the deferred
 * function runs the builder, stores the result in a fresh update, then runs the quit check if
 * opening failed. A closed window comes back through `on_window_closed`, which ends in the same
 * check.
 */
#include "apps/desktop/src/state/shell/shell_windows.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::shell {
namespace {

// Runs the home window's builder and keeps what came of it.
void open_main_window(kit::App& app) {
  auto opened = shell_hooks(app).open_home_window(app);
  // This update must come before the quit check below: while `main_window_opening` is still set,
  // `quit_when_no_windows` returns early and a failed opening would leave the program running
  // without a window.
  app.update(global_shell(app), [&](Shell& shell, kit::Context<Shell>&) {
    store_window_handle(shell, opened ? std::optional(*opened) : std::nullopt);
  });
  if (!opened) {
    logging::logger(logging::Target::Home)->warn("open home: {}", opened.error().message);
    quit_when_no_windows(app);
  }
}

void open_sign_in_window(kit::App& app) {
  auto shell = global_shell(app);
  if (auto open = app.read(shell).sign_in_window) {
    // A window already closing is not reused; a new one is opened and its id replaces the old one,
    // so the late close of the old window no longer matches and leaves the request standing.
    if (kit::Window* window = app.window(*open); window && !window->closing()) {
      window->activate();
      return;
    }
  }
  // An open deferred before the sign-in ended (a refusal while the window was being closed)
  // has nothing left to ask for.
  if (!app.read(shell).sign_in_request) return;
  auto opened = shell_hooks(app).open_sign_in_window(app);
  app.update(shell, [&](Shell& s, kit::Context<Shell>& cx) {
    if (opened) {
      s.sign_in_window = opened->id();
    } else {
      s.sign_in_window.reset();
      clear_sign_in_request(s, cx);
    }
  });
  if (!opened) {
    logging::logger(logging::Target::SignIn)->warn("open sign-in: {}", opened.error().message);
    quit_when_no_windows(app);
  }
}

}  // namespace

void ensure_main_window(Shell& shell, kit::Context<Shell>& cx) {
  if (shell.main_window || shell.main_window_opening || shell.quitting) return;
  // Set before deferring, so a second call in the same cycle returns above instead of queueing a
  // second home window.
  shell.main_window_opening = true;
  cx.app().defer(open_main_window);
}

void store_window_handle(Shell& shell, std::optional<kit::AnyWindowHandle> handle) {
  shell.main_window = handle;
  shell.main_window_opening = false;
}

void request_sign_in_at_start(Shell& shell, kit::Context<Shell>& cx) {
  if (shell.creating_room) return;
  // A pending request is kept with its target, and `sign_in_count` grows only when a new request
  // is made.
  if (!shell.sign_in_request) {
    ++shell.sign_in_count;
    shell.sign_in_request = SignInRequest{};
  }
  defer_sign_in_window(cx);
  cx.notify();
}

void defer_sign_in_window(kit::Context<Shell>& cx) { cx.app().defer(open_sign_in_window); }

void clear_sign_in_request(Shell& shell, kit::Context<Shell>& cx) {
  if (!shell.sign_in_request) return;
  shell.sign_in_request.reset();
  cx.notify();
}

void quit_when_no_windows(kit::App& app) {
  const Shell& shell = app.read(global_shell(app));
  if (!app.windows().empty()) return;
  if (shell.current_call || shell.main_window_opening) return;
  app.quit();
}

void on_window_closed(kit::App& app, kit::WindowId id) {
  app.update(global_shell(app), [id](Shell& shell, kit::Context<Shell>& cx) {
    if (shell.main_window && shell.main_window->id() == id) shell.main_window.reset();
    if (shell.sign_in_window == id) {
      shell.sign_in_window.reset();
      clear_sign_in_request(shell, cx);
    }
  });
  quit_when_no_windows(app);
}

void on_open_settings(kit::App& app) { shell_hooks(app).open_settings_window(app, std::nullopt); }

}  // namespace orvix_desktop::shell
