// The room-access window and its requests against the development server's service API: the
// owner's actions through the window's controls, others' refusals, an expired invitation and a
// refused token.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/desktop/src/windows/rooms/room_access_requests.h"
#include "core/http/service_client.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/windows/rooms/room_access_support.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"

namespace orvix_desktop::rooms {
namespace {

using nlohmann::json;
using testing::RoomAccessDriver;

using Account = desktop_test::DevAccount;

// An action of the window sends at most two requests (its own and the room's re-read), each
// ended by the service client's time limit at the latest, and the window is idle again then. On
// a loaded machine (the sanitizers, many tests at once) an answer may take most of that limit,
// so the waits are longer than both: a window still busy after them is stuck.
const std::chrono::milliseconds kActionEnds =
    2 * orvix_core::http::ServiceClientConfig{}.total_timeout + std::chrono::seconds(5);

class RoomAccessOnDevserver
    : public desktop_test::DevserverSuite<orvix_desktop::testing::AccountFixture> {
 protected:
  // The Shell signed in as `who`, with its account loaded.
  void set_up_as(const Account& who) {
    set_up(shell::Session{.server = devserver_->service(),
                          .web = "https://orvix.example/",
                          .name = "Ann",
                          .token = who.token});
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      s.principal = orvix_core::store::Principal{.id = who.id, .name = "Ann", .kind = "user"};
      cx.notify();
    });
    settle();
  }
  shell::RoomActionOutcome run(RoomAccessRequest request) {
    std::optional<shell::RoomActionOutcome> out;
    app.spawn([](kit::App& a, RoomAccessRequest r,
                 std::optional<shell::RoomActionOutcome>* into) -> kit::Task<void> {
         auto task = run_room_access_request(a, std::move(r));
         *into = co_await std::move(task);
       }(app, std::move(request), &out))
        .detach();
    EXPECT_TRUE(pump_until([&] { return out.has_value(); }, kActionEnds));
    return out.value_or(shell::RoomActionOutcome{});
  }
  RoomAccessRequest as(const Account& who, shell::RoomAccessAction action, std::string room,
                       std::string target = {}) {
    return {.action = action,
            .target = std::move(target),
            .session = shell::Session{.server = devserver_->service(), .token = who.token},
            .room_id = std::move(room)};
  }
  std::string make_room(const Account& owner, const std::string& kind) {
    return ask("/api/rooms", {{"name", "Made"}, {"kind", kind}}, owner.token).value("id", "");
  }
  RoomAccessDriver only_window() {
    auto open = testing::room_access_windows(app);
    EXPECT_EQ(open.size(), 1u);
    return RoomAccessDriver(app, windows, open.at(0));
  }
  bool idle(RoomAccessDriver& window) {
    return pump_until([&] { return !window.view().state.busy; }, kActionEnds);
  }
};

TEST_F(RoomAccessOnDevserver, OwnerCreatesInvitesRevokesAndClosesThroughTheWindow) {
  const Account ann = signed_up("ann@example.com");
  ASSERT_FALSE(ann.token.empty());
  set_up_as(ann);

  open_room_access_window(app, std::nullopt);
  settle();
  RoomAccessDriver window = only_window();
  type_into(window.view().room_name_input, "  Standup  ");
  ASSERT_TRUE(window.press("create"));
  ASSERT_TRUE(idle(window));
  ASSERT_TRUE(window.view().state.room_id);
  const std::string room = *window.view().state.room_id;
  EXPECT_EQ(window.view().state.detail->room.name, "Standup") << "the name is sent trimmed";
  EXPECT_EQ(window.texts("room-access-status"), (std::vector<std::string>{"Room created."}));
  EXPECT_TRUE(window.shows("https://orvix.example/?room=" + room));
  EXPECT_EQ(app.read(window.view().room_name_input).text(), "Standup");
  ASSERT_EQ(shell().store.rooms.size(), 1u);
  EXPECT_EQ(shell().store.rooms[0].id, room);

  // An invitation by e-mail: sent, listed, its address field emptied.
  ASSERT_TRUE(window.press("member-invite"));
  EXPECT_EQ(window.texts("room-access-status"),
            (std::vector<std::string>{"Enter the email to send the invitation to."}));
  type_into(window.view().email_input, "bo@example.com");
  ASSERT_TRUE(window.press("member-invite"));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(window.shows("Invitation sent to bo@example.com"));
  EXPECT_EQ(app.read(window.view().email_input).text(), "");
  ASSERT_EQ(window.view().state.detail->invites.size(), 1u);
  const auto outbox = devserver_->request(devserver_->controls() + "/outbox");
  ASSERT_TRUE(outbox);
  EXPECT_NE(outbox->second.find("\"invitation\""), std::string::npos);

  // A one-time link: its card, and "Copy link" on its row, which the e-mailed one lacks.
  ASSERT_TRUE(window.press("guest-link"));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(window.shows("One-time link ready"));
  ASSERT_EQ(window.view().state.detail->invites.size(), 2u);
  EXPECT_EQ(window.view().state.links.size(), 2u);
  ASSERT_TRUE(window.press("copy-invitation"));
  EXPECT_EQ(window.label("copy-invitation"), "Copied");

  // Revoking the one-time link drops its card.
  const auto& invites = window.view().state.detail->invites;
  const auto guest = std::ranges::find_if(invites, [](const auto& i) { return !i.email; });
  ASSERT_NE(guest, invites.end());
  ASSERT_TRUE(window.press(kit::ElementId("revoke-invite", guest - invites.begin())));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(window.texts("room-access-status"), (std::vector<std::string>{"Invitation revoked."}));
  EXPECT_EQ(window.view().state.detail->invites.size(), 1u);
  EXPECT_FALSE(window.shows("One-time link ready"));

  // Opening the same room again brings this window forward and refreshes it.
  open_room_access_window(app, room);
  settle();
  EXPECT_EQ(testing::room_access_windows(app).size(), 1u);
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(window.texts("room-access-status"),
            (std::vector<std::string>{"Room access refreshed."}));

  // Closing takes two clicks; the room leaves the Shell's rooms.
  ASSERT_TRUE(window.press("close-room"));
  EXPECT_FALSE(window.view().state.busy);
  ASSERT_TRUE(window.press("close-room"));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(window.view().state.closed);
  EXPECT_TRUE(window.shows("Room closed"));
  EXPECT_TRUE(shell().store.rooms.empty());
  auto gone =
      devserver_->request(devserver_->service() + "/api/rooms/" + room, "GET", {}, ann.token);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->first, 404);

  // A closed room's window is not reused.
  open_room_access_window(app, room);
  settle();
  EXPECT_EQ(testing::room_access_windows(app).size(), 2u);
}

TEST_F(RoomAccessOnDevserver, OthersAreRefusedMembersRemovedAndAnExpiredInvitationAdmitsNoOne) {
  const Account owner = signed_up("owner@example.com");
  const Account bo = signed_up("bo@example.com");
  ASSERT_FALSE(owner.token.empty());
  ASSERT_FALSE(bo.token.empty());
  set_up_as(owner);
  const std::string room = make_room(owner, "private");
  ASSERT_FALSE(room.empty());

  // Before an invitation, Bo cannot read the room.
  auto refused = run(as(bo, shell::RoomAccessAction::Refresh, room));
  ASSERT_FALSE(refused.result);
  EXPECT_EQ(refused.result.error().text, "You don't have access to this room.");

  auto invited = as(owner, shell::RoomAccessAction::InviteMember, room);
  invited.email = "bo@example.com";
  auto made = run(invited);
  ASSERT_TRUE(made.result) << made.result.error().text;
  ASSERT_TRUE(made.result->invitation);
  EXPECT_EQ(made.result->invitation->email, "bo@example.com");
  EXPECT_TRUE(made.result->invitation->emailed);
  ASSERT_TRUE(made.result->detail);
  EXPECT_EQ(made.result->detail->invites.size(), 1u);

  // Invited, Bo reads the room but is not its owner: keeping is refused without a re-read,
  // closing comes back as a result with the refusal as its message.
  auto read = run(as(bo, shell::RoomAccessAction::Refresh, room));
  ASSERT_TRUE(read.result) << read.result.error().text;
  EXPECT_TRUE(read.result->detail->invites.empty()) << "only the owner sees invitations";
  auto keep = run(as(bo, shell::RoomAccessAction::Keep, room));
  ASSERT_FALSE(keep.result);
  EXPECT_EQ(keep.result.error().text, "Only the room's owner can do that.");
  EXPECT_FALSE(keep.result.error().status) << "only a refused token keeps its status";
  auto close = run(as(bo, shell::RoomAccessAction::Close, room));
  ASSERT_TRUE(close.result);
  EXPECT_FALSE(close.result->detail);
  EXPECT_EQ(close.result->warning, "Only the room's owner can do that.");

  // Removing someone who is not a member fails, but the room is read again.
  auto remove = run(as(owner, shell::RoomAccessAction::RemoveMember, room, "u_nobody"));
  ASSERT_TRUE(remove.result);
  EXPECT_TRUE(remove.result->detail);
  EXPECT_EQ(remove.result->warning, "This person is not a member of the room.");

  // Bo joins with the invitation and becomes a member; the owner removes him again.
  auto joined = devserver_->request(devserver_->service() + "/api/join", "POST",
                                    json{{"room", room}}.dump(), bo.token);
  ASSERT_TRUE(joined && joined->first == 200);
  auto removed = run(as(owner, shell::RoomAccessAction::RemoveMember, room, bo.id));
  ASSERT_TRUE(removed.result) << removed.result.error().text;
  EXPECT_FALSE(removed.result->warning);
  ASSERT_TRUE(removed.result->detail);
  const auto& members = removed.result->detail->members;
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].id, bo.id);
  EXPECT_TRUE(members[0].revoked);
  EXPECT_TRUE(removed.result->detail->invites.empty()) << "the invitation was used";

  // A guest link carries the typed address but makes an invitation without one.
  auto guest = as(owner, shell::RoomAccessAction::GuestLink, room);
  guest.email = "cy@example.com";
  auto link = run(guest);
  ASSERT_TRUE(link.result) << link.result.error().text;
  EXPECT_FALSE(link.result->invitation->email);

  // An owner keeps a quick-call room: its link no longer expires.
  const std::string quick = make_room(owner, "direct");
  auto kept = run(as(owner, shell::RoomAccessAction::Keep, quick));
  ASSERT_TRUE(kept.result) << kept.result.error().text;
  ASSERT_TRUE(kept.result->detail);
  EXPECT_FALSE(kept.result->detail->room.expires);

  // An invitation for Cy, eight days later, has expired: Cy cannot read the room.
  const Account cy = signed_up("cy@example.com");
  auto for_cy = as(owner, shell::RoomAccessAction::InviteMember, room);
  for_cy.email = "cy@example.com";
  ASSERT_TRUE(run(for_cy).result);
  ASSERT_TRUE(run(as(cy, shell::RoomAccessAction::Refresh, room)).result) << "invited, Cy reads it";
  ASSERT_TRUE(
      devserver_->request(devserver_->controls() + "/clock", "POST", R"({"advance": 691200})"));
  auto expired = run(as(cy, shell::RoomAccessAction::Refresh, room));
  ASSERT_FALSE(expired.result);
  EXPECT_EQ(expired.result.error().status, 403);
}

TEST_F(RoomAccessOnDevserver, ARefusedTokenEndsTheWindowAndTheSession) {
  const Account ann = signed_up("tess@example.com");
  ASSERT_FALSE(ann.token.empty());
  set_up_as(ann);
  const std::string room = make_room(ann, "public");
  ASSERT_FALSE(room.empty());

  // A stale token: the action's request is refused and nothing more is sent.
  auto stale = run(as(Account{"stale-token", ann.id}, shell::RoomAccessAction::GuestLink, room));
  ASSERT_FALSE(stale.result);
  EXPECT_EQ(stale.result.error().status, 401);

  // The service forgets the session while the window is open: its Refresh is refused.
  open_room_access_window(app, room);
  settle();
  RoomAccessDriver window = only_window();
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(window.shows("Public room. Anyone with the room link can join."));
  ASSERT_TRUE(
      devserver_->request(devserver_->service() + "/api/auth/logout", "POST", "{}", ann.token));
  ASSERT_TRUE(window.press("refresh"));
  ASSERT_TRUE(pump_until([&] { return window.view().state.session_rejected; }, kActionEnds));
  EXPECT_FALSE(shell().session.token) << "the refused session expired";
  EXPECT_TRUE(window.shows("Sign in to the intended account, then reopen Room access."));
}

}  // namespace
}  // namespace orvix_desktop::rooms
