/*
 * Runs the real home window offscreen, with recorders in place of several hooks and most of the
 * actions through which the page reaches the rest of the program. The constructor installs the
 * hooks, a signed-in Shell and the actions; open() then creates the window and stores its handle.
 * tree(), home(), press() and texts() dereference that handle, so they need open() first, or a
 * test that sets the handle itself. Input goes in as a click on an element, and results are read
 * from the rendered tree or from what the recorders collected.
 */
#include "apps/desktop/tests/windows/home/home_fixture.h"

#include <chrono>
#include <thread>

#include "apps/desktop/src/app/default_shell_hooks.h"
#include "apps/desktop/src/app/program_home_actions.h"
#include "apps/desktop/tests/support/placeholder_window.h"
#include "apps/desktop/tests/support/pump.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "apps/desktop/src/services/network/app_http.h"
#include "platform/kit/testing/offscreen_app.h"

namespace orvix_desktop::home::testing {

HomeFixture::HomeFixture() : call_host(std::make_shared<call::testing::FakeCallHost>(executor)) {
  kit::testing::ensure_offscreen_app();
  // Starting from the program's defaults keeps the real behaviour of each hook that is not
  // replaced below.
  shell::ShellHooks hooks = app::default_shell_hooks();
  hooks.refresh_account = [this](shell::Shell&, kit::Context<shell::Shell>&) {
    ++account_refreshes;
  };
  // Records the request without creating a call; a test that needs one uses make_call().
  hooks.start_call = [this](shell::Shell&, kit::Context<shell::Shell>&,
                            shell::CallRequest request) { started_calls.push_back(request); };
  hooks.sync_call_windows = [this](kit::App&, kit::Entity<call::Call> call) {
    synced_calls.push_back(call.id());
  };
  app.set_global(std::move(hooks));
  shell::Shell shell;
  shell.session.name = "Me Myself";
  shell.session.token = "token";
  app.set_global(shell::GlobalShell{app.insert(std::move(shell))});
  HomeActions recording;
  auto note = [this](std::string what) {
    // The text is captured by copy because the returned action runs long after note() has ended.
    return [this, what](kit::App&) { actions.push_back(what); };
  };
  recording.start_quick_call = note("quick call");
  recording.sign_in = note("sign in");
  recording.sign_out = note("sign out");
  recording.restore_hidden_rooms = note("restore hidden rooms");
  recording.edit_name = note("edit name");
  recording.open_settings = note("settings");
  recording.open_room_access = [this](kit::App&, std::optional<std::string> room) {
    actions.push_back("room access " + room.value_or("(new)"));
  };
  // The dialog itself, as the program opens it over the page.
  recording.open_room_settings = app::program_home_actions().open_room_settings;
  recording.join_saved_room = [this](kit::App&, std::string room) {
    actions.push_back("join " + room);
  };
  recording.call_again = [this](kit::App&, std::string room, std::string name, bool one_time) {
    // For room "r1", name "Standup" and one_time true this records "again r1 Standup one-time".
    actions.push_back("again " + room + " " + name + (one_time ? " one-time" : ""));
  };
  recording.keep_as_room = [this](kit::App&, std::string room, std::string name) {
    actions.push_back("keep " + room + " " + name);
  };
  recording.show_call_window = [this](kit::App&, kit::Entity<call::Call>) {
    actions.push_back("call window");
  };
  recording.reload_rooms = [this](kit::App&, std::uint64_t tick) {
    actions.push_back("reload " + std::to_string(tick));
  };
  install_home_actions(app, std::move(recording));
}

HomeFixture::~HomeFixture() {
  // Waited for, not pumped: a test's own members are gone by now, and its tasks may hold them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every 5 ms and gives up after 5 seconds, so a request that hangs delays the end of a
  // test but cannot block it.
  while (network::app_http(app).requests_in_flight() > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void HomeFixture::open() {
  auto opened = open_home_window(app);
  // A failure here returns from open() alone and leaves the handle unset; the calling test carries
  // on.
  ASSERT_TRUE(opened.has_value());
  window = kit::WindowHandle<Home>(opened->id());
  app.update(shell::global_shell(app),
             [&](shell::Shell& s, kit::Context<shell::Shell>&) { s.main_window = *opened; });
  settle();
}

// Flushing effects can post new tasks, so the executor is drained again afterwards.
void HomeFixture::settle() {
  executor.run_until_idle();
  app.flush_effects();
  executor.run_until_idle();
}

bool HomeFixture::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return desktop_test::pump_until([&] { settle(); }, done, limit);
}

kit::Element& HomeFixture::tree() {
  kit::Window* w = app.window(window->id());
  // Brings the elements and their bounds up to date with the current state before they are read.
  w->prepare_frame();
  return *w->root_element();
}

const Home& HomeFixture::home() {
  const Home* found = nullptr;
  (void)app.update_window(*window, [&](Home& h, kit::Window&, kit::Context<Home>&) { found = &h; });
  // The window must still be open: the pointer stays null if the update never reaches the view.
  return *found;
}

kit::Entity<call::Call> HomeFixture::make_call(const std::string& room, const std::string& name,
                                               bool connect) {
  // Queued before the call is created, so the answer is there when the join asks for it.
  call_host->join_answers.push_back([] {
    orvix_core::http::Json answer = orvix_core::http::Json::object();
    answer["identity"] = "me:1";
    answer["url"] = "ws://127.0.0.1:1";
    answer["token"] = "media-token";
    return answer;
  }());
  auto engine = std::make_unique<call::testing::FakeCallEngine>();
  // Ownership of the engine moves into the call below; this plain pointer remains for sending
  // events to it.
  auto* fake = engine.get();
  auto made = call::create_call(
      app, call::CallTarget{.room = room, .name = name},
      {.session = shell().session, .host = call_host, .engine = std::move(engine)});
  settle();
  if (connect) {
    fake->send(orvix_core::call::event::Connected{room, "me:1", {}});
    settle();
  }
  return made;
}

void HomeFixture::press(const kit::ElementId& id) {
  kit::Element& root = tree();
  const kit::Element* target = root.find(id);
  ASSERT_NE(target, nullptr) << id.name;
  const kit::Rect r = target->bounds();
  for (auto* host : windows.hosts()) {
    // Several windows can be open, so the host is matched by the address of its delegate.
    if (&host->delegate == app.window(window->id())) {
      // Clicks the centre: an element at x 10 with width 40 is hit at x 30.
      host->click({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    }
  }
  settle();
}

std::vector<std::string> HomeFixture::texts(const kit::ElementId& id) {
  std::vector<std::string> out;
  const kit::Element* root = tree().find(id);
  // A missing element gives an empty list, the same as an element without text.
  if (root == nullptr) return out;
  orvix_desktop::testing::find_element(*root, [&](const kit::Element& e) {
    if (e.kind() == kit::Element::Kind::Text) out.push_back(e.text());
    // Reporting no match keeps the search going, so the texts of the whole subtree are collected.
    return false;
  });
  return out;
}

}  // namespace orvix_desktop::home::testing
