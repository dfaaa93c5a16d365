/*
 * Opens the home window and changes what its root view remembers: the page, tabs, panel and call
 * that are current. Opening picks a first page and subscribes to the Shell. After that, changes
 * come in through the select and show functions, through `on_shell_changed`, and through
 * `refresh_home_call_state`, which the watched call's observer and timer both run. State is
 * changed first and `notify` called after it, so that the next render sees the new values. The two
 * loops hold the Home weakly and end once it is gone.
 */
#include "apps/desktop/src/windows/home/home.h"

#include <algorithm>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/windows/home/call_summary.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/summaries/summaries.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::Store;

std::optional<kit::Entity<call::Call>> current_call(const shell::Shell& shell) {
  if (!shell.current_call) return std::nullopt;
  return shell.current_call->call;
}

// Reads the live state of the rooms every tick and the whole room list every 15th, only while
// the window is active; the count goes on while it is not.
kit::Task<void> refresh_home_rooms(kit::App& app, kit::WeakEntity<Home> weak) {
  // The first pass runs before any sleep, so an active window loads its rooms at once, with tick
  // 0.
  for (std::uint64_t tick = 0;; ++tick) {
    auto home = weak.upgrade();
    if (!home) co_return;
    if (app.read(*home).window_active) home_actions(app).reload_rooms(app, tick);
    // The strong handle must go before the sleep; kept across it, it would hold the Home alive for
    // up to 20 s after its window closed.
    home.reset();
    co_await kit::sleep(app.executor(), kRoomsTick);
  }
}

kit::Task<void> tick_call_state(kit::App& app, kit::WeakEntity<Home> weak) {
  while (true) {
    co_await kit::sleep(app.executor(), kCallStateTick);
    // The sleep comes first because the watch is created with a fresh summary. A failed update
    // means the Home is gone, which ends the loop.
    if (!app.update_weak(weak, [](Home& home, kit::Context<Home>& cx) {
          if (home.call_watch) refresh_home_call_state(home, cx);
        })) {
      co_return;
    }
  }
}

}  // namespace

std::expected<kit::AnyWindowHandle, kit::Error> open_home_window(kit::App& app) {
  const kit::WindowOptions options{
      .title = "Orvix", .size = {960, 640}, .min_size = kit::Size{720, 460}};
  auto opened = app.open_window<Home>(options, [](kit::Window& window, kit::App& app) {
    return app.new_entity<Home>([&](kit::Context<Home>& cx) {
      Home home;
      const auto shell = shell::global_shell(app);
      const shell::Shell& s = app.read(shell);
      // Starts from the account already in the Shell, for `on_shell_changed` to compare against.
      home.seen = SeenAccount{s.store.rooms_principal, s.session.token};
      std::optional<std::string_view> call_room;
      // `call_room` is only a view, so this string owns the room id and must live until
      // `first_page` has returned.
      std::string room_of_call;
      if (s.current_call) {
        room_of_call = app.read(s.current_call->call).room;
        call_room = room_of_call;
      }
      const HomePage page = first_page(s.store, call_room);
      home.selection = page.selection;
      home.side_tab = page.side_tab;

      home.subscriptions.push_back(
          cx.observe(shell, [](Home& h, kit::Context<Home>& cx) { on_shell_changed(h, cx); }));
      // The past-call page's Summary tab shows running summaries and speech-model downloads.
      const auto redraw = [](Home&, kit::Context<Home>& cx) { cx.notify(); };
      home.subscriptions.push_back(cx.observe(summaries::summaries_entity(app), redraw));
      home.subscriptions.push_back(cx.observe(models::models_entity(app), redraw));
      home.subscriptions.push_back(app.observe_window_activation(
          window.id(), [weak = cx.weak_entity()](kit::Window& window, kit::App& app) {
            const bool active = window.is_active();
            app.update_weak(weak, [active](Home& h, kit::Context<Home>& cx) {
              h.window_active = active;
              cx.notify();
            });
            // Becoming active also refreshes the account; losing activation only changes the flag,
            // which pauses the room reloads.
            if (active) {
              app.update(shell::global_shell(app),
                         [](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
                           shell::shell_hooks(cx.app()).refresh_account(shell, cx);
                         });
            }
          }));
      home.rooms_tick = app.spawn(refresh_home_rooms(app, cx.weak_entity()));
      watch_home_call(home, current_call(s), cx);
      return home;
    });
  });
  if (!opened) return std::unexpected(opened.error());
  return opened->any();
}

void select_home_page(Home& home, std::string_view room_id, PageKind kind,
                      std::optional<std::size_t> index, kit::Context<Home>& cx) {
  const Store& store = cx.app().read(shell::global_shell(cx.app())).store;
  const HomeSelection next =
      kind == PageKind::PastCall ? past_call_page(store, room_id, index) : room_page(room_id);
  // Choosing the page already shown keeps its tab, its playback and an armed removal as they are.
  if (next == home.selection) return;
  const bool room_changed = next.room_id != home.selection.room_id;
  home.selection = next;
  home.remove_armed.reset();
  home.past_call_tab = PastCallTab::Transcript;
  home.page_task.reset();
  home.playback.reset();  // another page: the recording stops
  home.playback_problem.reset();
  if (room_changed) {
    home.room_tab = 0;
    home.room_settings.reset();
  }
  cx.notify();
}

void show_room_settings(Home& home, RoomSettingsPanel panel, kit::Context<Home>& cx) {
  home.room_settings.reset();
  home.room_settings.emplace(std::move(panel));
  cx.notify();
}

void close_room_settings(Home& home, kit::Context<Home>& cx) {
  if (!home.room_settings) return;
  home.room_settings.reset();
  cx.notify();
}

void show_newest_call(Home& home, kit::Context<Home>& cx) {
  const Store& store = cx.app().read(shell::global_shell(cx.app())).store;
  const auto page = newest_call_page(store);
  if (!page) return;
  home.side_tab = page->side_tab;
  // Clears the selection so that `select_home_page` sees a change even when this call is already
  // selected; otherwise it would return early and the new side tab would not be drawn.
  home.selection = HomeSelection{};
  select_home_page(home, page->selection.room_id, PageKind::PastCall, std::nullopt, cx);
}

void forget_room_in_home(Home& home, std::string_view room_id, kit::Context<Home>& cx) {
  if (home.room_settings && home.room_settings->room_id == room_id) home.room_settings.reset();
  // A page of another room stays selected and keeps its pending load.
  if (home.selection.kind == PageKind::None || home.selection.room_id != room_id) return;
  home.selection = HomeSelection{};
  home.page_task.reset();
  home.side_tab = SideTab::Rooms;
  cx.notify();
}

void watch_home_call(Home& home, std::optional<kit::Entity<call::Call>> call,
                     kit::Context<Home>& cx) {
  // The same call again keeps its timer and observer and only refreshes the summary, so frequent
  // Shell changes do not restart the 10 s wait.
  if (home.call_watch && call && home.call_watch->call == *call) {
    refresh_home_call_state(home, cx);
    return;
  }
  if (!call) {
    home.call_watch.reset();
    return;
  }
  kit::App& app = cx.app();
  HomeCallState state = read_home_call_state(app, *call, app.read(shell::global_shell(app)).store);
  // The observer catches changes of the call itself; the timer is needed as well because the
  // minutes grow without any change to the call.
  kit::Subscription observer =
      cx.observe(*call, [](Home& h, kit::Context<Home>& cx) { refresh_home_call_state(h, cx); });
  home.call_watch.reset();
  home.call_watch.emplace(HomeCallWatch{std::move(state), *call,
                                        app.spawn(tick_call_state(app, cx.weak_entity())),
                                        std::move(observer)});
}

void refresh_home_call_state(Home& home, kit::Context<Home>& cx) {
  if (!home.call_watch) return;
  kit::App& app = cx.app();
  HomeCallState state =
      read_home_call_state(app, home.call_watch->call, app.read(shell::global_shell(app)).store);
  // Minutes are whole, so a connected call with no other change redraws about once a minute
  // although the timer looks every 10 s.
  if (state == home.call_watch->state) return;
  home.call_watch->state = std::move(state);
  cx.notify();
}

void on_shell_changed(Home& home, kit::Context<Home>& cx) {
  const shell::Shell& shell = cx.app().read(shell::global_shell(cx.app()));
  std::optional<std::string> principal;
  if (shell.principal) principal = shell.principal->id;
  // Another account can have other rooms and calls, so the page, tabs and panel go back to their
  // defaults before the selection is checked against the store.
  if (note_account(home.seen, shell.session.token, principal)) {
    home.remove_armed.reset();
    home.selection = HomeSelection{};
    home.room_settings.reset();
    home.page_task.reset();
    home.side_tab = SideTab::Rooms;
    home.room_tab = 0;
    home.past_call_tab = PastCallTab::Transcript;
  }
  // A load started for the former selection is dropped unless the check kept that selection.
  if (check_selection(home.selection, shell.store) != SelectionCheck::Kept) {
    home.page_task.reset();
  }
  watch_home_call(home, current_call(shell), cx);
  cx.notify();
}

}  // namespace orvix_desktop::home
