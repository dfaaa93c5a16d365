// An owner invites a second person through the room-access window; that person's own desktop
// (the real program on an X server of its own, signed in through the keyring) opens the room
// and joins its call, and the owner's window then lists them among the room's people.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

#include "apps/desktop/tests/support/desktop_program.h"
#include "apps/desktop/tests/support/devserver.h"
#include "apps/desktop/tests/support/private_x_server.h"
#include "apps/desktop/tests/windows/rooms/room_access_support.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"

namespace orvix_desktop::rooms {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using RoomAccessInvite = orvix_desktop::testing::AccountFixture;

TEST_F(RoomAccessInvite, AnOwnerInvitesASecondDesktopWhichThenJoins) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || !std::getenv("ORVIX_TEST_KEYRING")) {
    GTEST_SKIP() << "needs the test session of scripts/run-tests (X and the keyring)";
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-room-invite-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "bo");
  desktop_test::Devserver devserver(folder / "devserver.log");
  ASSERT_TRUE(devserver.running());
  const auto signed_up_ann = devserver.sign_up("ann@example.com", "Ann Lee");
  const auto signed_up_bo = devserver.sign_up("bo@example.com", "Bo Berg");
  ASSERT_TRUE(signed_up_ann);
  ASSERT_TRUE(signed_up_bo);
  const desktop_test::DevAccount& ann = *signed_up_ann;
  const desktop_test::DevAccount& bo = *signed_up_bo;

  // Ann's desktop: a new room, and an invitation to Bo's address, through the window.
  set_up(shell::Session{.server = devserver.service(),
                        .web = devserver.service(),
                        .name = "Ann",
                        .token = ann.token});
  app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    s.principal = orvix_core::store::Principal{.id = ann.id, .name = "Ann Lee", .kind = "user"};
    cx.notify();
  });
  open_room_access_window(app, std::nullopt);
  settle();
  testing::RoomAccessDriver window(app, windows, testing::room_access_windows(app).at(0));
  auto idle = [&] { return pump_until([&] { return !window.view().state.busy; }); };
  type_into(window.view().room_name_input, "Planning");
  ASSERT_TRUE(window.press("create"));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(window.view().state.room_id);
  const std::string room = *window.view().state.room_id;
  type_into(window.view().email_input, "bo@example.com");
  ASSERT_TRUE(window.press("member-invite"));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(window.shows("Invitation sent to bo@example.com"));
  ASSERT_TRUE(window.shows("Not accepted yet"));

  // Bo's desktop, signed in through the keyring, opens the room's link.
  ASSERT_TRUE(desktop_test::keep_session_in_keyring(devserver.service(), folder / "bo", bo.token));
  desktop_test::PrivateXServer xserver;
  ASSERT_TRUE(xserver.running());
  std::optional<desktop_test::DesktopProgram> desktop;
  desktop.emplace(desktop_test::DesktopProgramOptions{
      .args = {"--server", devserver.service(), "--room", room},
      .data = folder / "bo",
      .display = xserver.display()});
  ASSERT_TRUE(desktop->started());

  // Bo is in the room's call on the media server...
  bool joined = false;
  for (const auto until = std::chrono::steady_clock::now() + 40s;
       !joined && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(200ms);
    auto detail =
        devserver.request(devserver.service() + "/api/rooms/" + room, "GET", {}, ann.token);
    if (!detail || detail->first != 200) continue;
    const json people = json::parse(detail->second).value("people", json::array());
    joined = people.is_array() &&
             std::ranges::any_of(people, [&](const json& p) { return p.value("id", "") == bo.id; });
  }
  ASSERT_TRUE(joined) << "Bo's desktop did not join the room's call";

  // ...and Ann's window lists Bo as a member, the invitation used.
  ASSERT_TRUE(window.press("refresh"));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(window.shows("Bo Berg"));
  EXPECT_FALSE(window.shows("Not accepted yet"));
  EXPECT_TRUE(window.view().state.detail->people &&
              std::ranges::any_of(*window.view().state.detail->people,
                                  [&](const auto& p) { return p.id == bo.id; }));
  desktop_test::forget_session_in_keyring(devserver.service(), folder / "bo");
  desktop.reset();  // it saves its store as it ends
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvix_desktop::rooms
