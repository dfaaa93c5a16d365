// The home window after a real sign-in on the development server: the account's rooms from the
// service are listed, and a call made in one of them on the server's media server ends into the
// history and shows in the home window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/engine_adapter.h"
#include "apps/desktop/src/state/call/finished_call_handler.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/sign_in/onboarding_window.h"
#include "apps/desktop/src/windows/sign_in/sign_in_window.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"
#include "platform/livekit/room_client.h"

namespace orvix_desktop::home {
namespace {

using namespace std::chrono_literals;

class HomeAfterSignIn
    : public desktop_test::DevserverSuite<orvix_desktop::testing::AccountFixture> {
 protected:
  // Set-up with the account's steps and the real home window.
  void set_up_with_home() {
    shell::ShellHooks hooks = account_hooks();
    hooks.open_home_window = open_home_window;
    hooks.open_onboarding_window = [](kit::App& a) {
      return sign_in::build_onboarding_window(a, true);
    };
    app::set_up_app(
        app,
        app::Launch{.session = shell::Session{.server = devserver_->service(), .name = "tester"},
                    .urls = urls,
                    .credentials = keyring,
                    .call_teardowns = desktop_test::engine_teardowns()},
        app::SetUpDeps{.hooks = std::move(hooks), .store_file = store_file});
    settle();
  }

  std::vector<std::string> texts_in_home(const kit::ElementId& id) {
    std::vector<std::string> out;
    for (const auto& handle : app.windows()) {
      if (!handle.is<Home>()) continue;
      kit::Window* w = app.window(handle.id());
      w->prepare_frame();
      const kit::Element* root = w->root_element()->find(id);
      if (!root) continue;
      orvix_desktop::testing::find_element(*root, [&](const kit::Element& e) {
        if (e.kind() == kit::Element::Kind::Text) out.push_back(e.text());
        return false;
      });
    }
    return out;
  }
};

TEST_F(HomeAfterSignIn, ListsTheRoomsAndThePastCall) {
  const std::string email = "home@example.com";
  set_up_with_home();
  auto sign_in_view = view<sign_in::SignInWindow>();
  ASSERT_TRUE(sign_in_view);
  type_into(app.read(*sign_in_view).email_input, email);
  update_view<sign_in::SignInWindow>([](auto& w, auto& cx) { w.submit_sign_in_email(cx); });
  ASSERT_TRUE(pump_until([&] { return app.read(*sign_in_view).step == sign_in::Step::Code; }));
  type_into(app.read(*sign_in_view).code_input, devserver_->code_for(email).value_or(""));
  ASSERT_TRUE(pump_until([&] { return shell().session.token.has_value(); }));
  const std::string token = *shell().session.token;

  // A room made on the service, then the name the onboarding window asks for.
  auto made = devserver_->request(devserver_->service() + "/api/rooms", "POST",
                                  R"({"name": "Standup", "kind": "private"})", token);
  ASSERT_TRUE(made && made->first == 200);
  const std::string room_id = nlohmann::json::parse(made->second).at("id");
  ASSERT_TRUE(pump_until([] { return true; }));
  auto onboarding_view = view<sign_in::Onboarding>();
  ASSERT_TRUE(onboarding_view);
  type_into(app.read(*onboarding_view).name_input, "Tess");
  update_view<sign_in::Onboarding>([](auto& o, auto& cx) { o.save_onboarding_name(cx); });
  ASSERT_TRUE(pump_until([&] { return shell().main_window.has_value(); }));
  // The window comes to the front, as the window manager brings it: the account is read again.
  for (auto* host : windows.hosts()) {
    if (&host->delegate == app.window(shell().main_window->id())) host->set_active(true);
  }
  ASSERT_TRUE(pump_until([&] {
    const auto rooms = texts_in_home(kit::ElementId("room", 0));
    return std::ranges::find(rooms, "Standup") != rooms.end();
  })) << "the account's room is listed";

  // A call in the room on the media server, with the join answer the service gives.
  auto joined = devserver_->request(devserver_->service() + "/api/join", "POST",
                                    R"({"room": ")" + room_id + R"("})", token);
  ASSERT_TRUE(joined && joined->first == 200);
  auto host = std::make_shared<call::testing::FakeCallHost>(executor);
  host->join_answers.push_back(orvix_core::http::Json::parse(joined->second));
  auto torn_down = std::make_shared<orvix_core::runtime::Event>();
  auto engine = call::start_engine_for_call({.connector = std::make_shared<livekit::RoomClient>(),
                                             .torn_down = torn_down,
                                             .teardowns = desktop_test::engine_teardowns()});
  ASSERT_TRUE(engine) << engine.error();
  auto call =
      call::create_call(app, {.room = room_id, .name = "Standup"},
                        {.session = shell().session, .host = host, .engine = std::move(*engine)});
  app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    s.current_call = shell::CallSlot{call, subscribe_to_finished_legs(call, cx)};
  });
  ASSERT_TRUE(pump_until([&] { return app.read(call).leg == call::Leg::Connected; }));
  app.update(call,
             [](call::Call& c, kit::Context<call::Call>& cx) { call::end_call_leg(c, false, cx); });
  ASSERT_TRUE(pump_until([&] { return shell().store.history.size() == 1; }));
  EXPECT_EQ(shell().store.history.front().room_id, room_id);
  EXPECT_NE(shell().store.history.front().started, 0u);

  // The home window shows the call: listed under the room, and as the selected past call.
  ASSERT_TRUE(pump_until([&] {
    const auto rooms = texts_in_home(kit::ElementId("room", 0));
    return std::ranges::any_of(rooms, [](const std::string& t) { return t.starts_with("Today "); });
  }));
  const auto body = texts_in_home("detail-body");
  EXPECT_TRUE(std::ranges::any_of(
      body, [](const std::string& t) { return t.starts_with("Call started · "); }));
  const auto first = texts_in_home(kit::ElementId("room", 0));
  EXPECT_NE(std::ranges::find(first, "Standup"), first.end());

  // The call goes, and its engine's teardown ends before the test does.
  { auto gone = std::move(call); }
  settle();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!torn_down->is_set() && std::chrono::steady_clock::now() < deadline) {
    settle();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(torn_down->is_set());
}

}  // namespace
}  // namespace orvix_desktop::home
