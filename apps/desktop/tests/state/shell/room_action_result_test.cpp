// Room-access outcomes on the window's state, the Shell's cached rooms and the file.

#include "apps/desktop/src/state/shell/room_action_result.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "apps/desktop/tests/support/written_store.h"
#include "core/store/store_file.h"

namespace orvix_desktop::testing {
namespace {

using orvix_core::store::Detail;
using orvix_core::store::Invitation;
using orvix_core::store::SavedRoom;

// Builds a room detail with one member and no invitations unless told otherwise. `people` is left
// unset, which the code under test treats differently from an empty list.
Detail detail_of(std::string id, std::vector<std::string> invitation_hashes = {},
                 std::vector<std::string> members = {"m1"}) {
  Detail detail;
  detail.room = SavedRoom{.id = std::move(id), .name = "Design", .owner = "p1"};
  for (auto& h : invitation_hashes) detail.invites.push_back(Invitation{.hash = h});
  for (auto& m : members) detail.members.push_back({.id = m, .name = m});
  return detail;
}

// The outcome carries the token "t", the one SetUp signs in with. With another token in the
// window's state it would be taken as another account's and dropped. The revoked hash is empty,
// and a Revoke test fills it in.
shell::RoomActionOutcome success(shell::RoomAccessAction action,
                                 std::optional<Detail> detail = std::nullopt,
                                 std::optional<shell::CreatedInvitation> invitation = std::nullopt,
                                 std::optional<std::string> warning = std::nullopt) {
  return {shell::RoomActionSuccess{std::move(detail), std::move(invitation), std::move(warning)},
          shell::RoomAction{action, ""}, "t"};
}

// Stands in for the room window: the view's callbacks only record what they are asked, and the
// state is plain data the tests set and read. Outcomes go through apply(), whose effects then show
// in the state, the Shell and the file.
class RoomActionResult : public ShellFixture {
 protected:
  void SetUp() override {
    set_up({.name = "ann", .token = "t"});
    // The window keeps its own copy of the session, which is compared with the token of each
    // outcome.
    state.session = shell().session;
    // As while an action is under way, so that a test can see the outcome end it.
    state.busy = true;
    view.set_room_name = [this](const std::string& name) { room_name_field = name; };
    view.clear_email = [this] { ++email_cleared; };
    // Looks up `call` each time it is asked, so a test can put the window in a call later on.
    view.call = [this] { return call; };
    view.load_room_details = [this] { ++reloads; };
    shell::ShellHooks& hooks = shell::shell_hooks(app);
    // Records each status it is asked about and answers true only for a 401 on the Shell's current
    // token. An empty `rejections` therefore means the hook was not called at all.
    hooks.on_session_rejected = [this](shell::Shell& shell, kit::Context<shell::Shell>&,
                                       std::uint16_t status, std::optional<std::string> token) {
      rejections.push_back(status);
      return status == 401 && token == shell.session.token;
    };
  }
  void apply(shell::RoomActionOutcome outcome) {
    shell::show_room_action_result(app, state, view, std::move(outcome));
    settle();
  }
  orvix_core::store::Store saved() {
    return desktop_test::written_store(app, store_file).value_or(orvix_core::store::Store{});
  }

  shell::RoomAccessState state;
  shell::RoomAccessView view;
  std::string room_name_field;
  int email_cleared = 0;
  int reloads = 0;
  std::optional<std::pair<kit::EntityId, bool>> call;
  std::vector<std::uint16_t> rejections;
};

TEST_F(RoomActionResult, ToastsOfSuccessfulActions) {
  // No text means the outcome must clear the toast, not merely leave it alone.
  const std::vector<std::pair<shell::RoomAccessAction, std::optional<std::string>>> cases = {
      {shell::RoomAccessAction::Refresh, "Room access refreshed."},
      {shell::RoomAccessAction::Create, "Room created."},
      {shell::RoomAccessAction::Keep, "Room kept. Its link no longer expires."},
      {shell::RoomAccessAction::GuestLink, std::nullopt},
      {shell::RoomAccessAction::InviteMember, std::nullopt},
      {shell::RoomAccessAction::Revoke, "Invitation revoked."},
      {shell::RoomAccessAction::RemoveMember, "Access removed."},
      {shell::RoomAccessAction::Close, "Room closed."},
  };
  for (const auto& [action, toast] : cases) {
    // The state is shared by all cases. Setting an earlier toast each time shows that the two link
    // actions remove it.
    state.toast = "earlier";
    state.room_id = "r1";
    apply(success(action, detail_of("r1")));
    EXPECT_EQ(state.toast, toast) << static_cast<int>(action);
  }
}

TEST_F(RoomActionResult, OutcomeOfAnotherAccountOnlyEndsBusy) {
  // The outcome still carries "t", so it no longer belongs to this window's session. Neither the
  // window's detail nor the Shell's cached rooms may take it, but the busy mark must still go.
  state.session.token = "old";
  state.error_text = "kept";
  apply(success(shell::RoomAccessAction::Refresh, detail_of("r1")));
  EXPECT_FALSE(state.busy);
  EXPECT_FALSE(state.detail);
  EXPECT_EQ(state.error_text, "kept");
  EXPECT_TRUE(shell().store.rooms.empty());
}

TEST_F(RoomActionResult, ErrorsKeepTheDetailAndARefusedTokenRejectsTheWindow) {
  // Puts a detail and a toast in place, so the failure that follows has something to keep.
  apply(success(shell::RoomAccessAction::Refresh, detail_of("r1")));
  // An error without a status, as when the service was not reached, says nothing about the token
  // and so does not reach the rejection hook.
  apply({std::unexpected(shell::RoomActionError{"Can't reach Orvix", std::nullopt}),
         shell::RoomAction{shell::RoomAccessAction::Refresh, ""}, "t"});
  EXPECT_EQ(state.error_text, "Can't reach Orvix");
  ASSERT_TRUE(state.detail);
  EXPECT_EQ(state.toast, "Room access refreshed.");
  EXPECT_TRUE(rejections.empty());

  apply(success(shell::RoomAccessAction::RemoveMember, detail_of("r1")));
  EXPECT_FALSE(state.error_text) << "a later success clears the error line";

  // The 401 comes with the token the Shell still uses, so the hook confirms it and the window is
  // marked as rejected.
  apply({std::unexpected(shell::RoomActionError{"Not signed in", 401}),
         shell::RoomAction{shell::RoomAccessAction::Refresh, ""}, "t"});
  EXPECT_EQ(rejections, std::vector<std::uint16_t>{401});
  EXPECT_TRUE(state.session_rejected);
  // Set by hand to tell ignoring from dropping: even another account's outcome ends busy, but a
  // rejected window leaves it untouched.
  state.busy = true;
  apply(success(shell::RoomAccessAction::Refresh, detail_of("r2")));
  EXPECT_TRUE(state.busy) << "a rejected window ignores every later outcome";
  EXPECT_EQ(state.room_id, "r1");
}

TEST_F(RoomActionResult, LinksFollowTheServiceAndRevokes) {
  // The link is kept under its invitation's hash. The detail lists h1 too, since links whose hash
  // is not listed are dropped.
  apply(success(shell::RoomAccessAction::GuestLink, detail_of("r1", {"h1"}),
                shell::CreatedInvitation{.url = "https://o/i/h1", .hash = "h1"}));
  EXPECT_EQ(state.links.at("h1"), "https://o/i/h1");
  EXPECT_FALSE(state.toast);
  // Marked as copied so that the next new invitation can be seen to clear it.
  state.copied_text = "https://o/i/h1";
  apply(success(shell::RoomAccessAction::GuestLink, detail_of("r1", {"h1", "h2"}),
                shell::CreatedInvitation{.url = "https://o/i/h2", .hash = "h2"}));
  EXPECT_EQ(state.links.size(), 2u);
  EXPECT_FALSE(state.copied_text);
  EXPECT_EQ(state.last_invitation->hash, "h2");

  // Another member revoked h1: the re-read drops its link.
  apply(success(shell::RoomAccessAction::Refresh, detail_of("r1", {"h2"})));
  // Links are cut down to the hashes in the answer: {h1, h2} against a list of only h2 leaves h2.
  EXPECT_EQ(state.links.size(), 1u);
  EXPECT_TRUE(state.links.contains("h2"));

  // The answer deliberately still lists h2, so matching links against the list would keep it. The
  // link goes because of revoked_hash, and last_invitation goes with it because it is the same
  // invitation.
  auto revoke = success(shell::RoomAccessAction::Revoke, detail_of("r1", {"h2"}));
  revoke.action.revoked_hash = "h2";
  apply(std::move(revoke));
  EXPECT_TRUE(state.links.empty());
  EXPECT_FALSE(state.last_invitation);
  EXPECT_EQ(state.toast, "Invitation revoked.");

  // An invitation by e-mail clears the address field; one without a link changes nothing.
  apply(success(shell::RoomAccessAction::InviteMember, std::nullopt,
                shell::CreatedInvitation{.url = "https://o/i/h3", .hash = "h3", .email = "b@x"}));
  EXPECT_EQ(email_cleared, 1);
  apply(success(shell::RoomAccessAction::InviteMember, std::nullopt,
                shell::CreatedInvitation{.hash = "h4"}));
  // h4 came without a link, so h3 remains the last invitation.
  EXPECT_EQ(state.last_invitation->hash, "h3");
}

TEST_F(RoomActionResult, WarningReplacesTheToastButTheDetailStillApplies) {
  state.toast = "earlier";
  // The warning travels inside a success, so the detail is applied as usual while the text goes to
  // the error line and the toast stays as it was.
  apply(success(shell::RoomAccessAction::Create, detail_of("r1"), std::nullopt,
                "The room was made, but reading it again failed."));
  EXPECT_EQ(state.error_text, "The room was made, but reading it again failed.");
  EXPECT_EQ(state.toast, "earlier");
  EXPECT_EQ(state.room_id, "r1");
}

TEST_F(RoomActionResult, DetailReachesTheShellAndTheFile) {
  apply(success(shell::RoomAccessAction::Create, detail_of("r1")));
  EXPECT_EQ(room_name_field, "Design");
  EXPECT_EQ(state.revision, 1u);
  EXPECT_EQ(reloads, 1);
  // One success with a detail updates the window, adds the room to the Shell's cached list and
  // reaches the file.
  ASSERT_EQ(shell().store.rooms.size(), 1u);
  EXPECT_EQ(saved().rooms.at(0).id, "r1");

  // Without a people list the previous people stay and the members are the answer's; the
  // in-call tracking follows the window's call only on an answer with people.
  state.detail->people = std::vector<orvix_core::store::Person>{{"p2", "Bo"}};
  // The window is now in call 42, yet the next answer has no people and must leave tracked_call
  // unset.
  call = std::pair<kit::EntityId, bool>{42, true};
  // The empty member list replaces the old one, while the people put in above survive.
  apply(success(shell::RoomAccessAction::RemoveMember, detail_of("r1", {}, {})));
  EXPECT_TRUE(state.detail->members.empty());
  EXPECT_EQ(state.detail->people, (std::vector<orvix_core::store::Person>{{"p2", "Bo"}}));
  EXPECT_FALSE(state.tracked_call);
  // A count left over from earlier attempts, which an answer with people sets back to 0.
  state.reload_attempts = 2;
  auto with_people = detail_of("r1", {}, {"m1", "m2"});
  // Makes the list present but empty. Its presence is what counts, not its content.
  with_people.people.emplace();
  apply(success(shell::RoomAccessAction::Refresh, with_people));
  EXPECT_EQ(state.tracked_call, kit::EntityId{42});
  EXPECT_EQ(state.reload_attempts, 0u);
  EXPECT_TRUE(state.loaded_for_call);
  EXPECT_EQ(room_name_field, "Design");
}

TEST_F(RoomActionResult, CloseForgetsTheRoomEverywhere) {
  // Room r1 is marked under two principals and hidden under one, so clearing only the signed-in
  // one's entries would fail the loops at the end.
  app.update(shell::global_shell(app), [](shell::Shell& s, kit::Context<shell::Shell>&) {
    s.store.rooms_principal = "p1";
    s.store.rooms.push_back({.id = "r1", .name = "Design"});
    s.store.rooms.push_back({.id = "r2", .name = "Other"});
    s.store.bookmarks["p1"]["r1"] = "Mine";
    s.store.bookmarks["p2"]["r1"] = "Theirs";
    s.store.hidden_rooms["p2"].insert("r1");
  });
  state.room_id = "r1";
  state.detail = detail_of("r1");
  // This outcome carries neither a detail nor a room id, so the room to forget is taken from the
  // window's state.
  apply(success(shell::RoomAccessAction::Close));
  EXPECT_TRUE(state.closed);
  EXPECT_FALSE(state.detail);
  EXPECT_EQ(state.toast, "Room closed.");
  const auto file = saved();
  ASSERT_EQ(file.rooms.size(), 1u);
  EXPECT_EQ(file.rooms[0].id, "r2");
  // Goes through whatever principals are left in the file. One whose entries were dropped
  // altogether passes too.
  for (const auto& [principal, marks] : file.bookmarks) EXPECT_FALSE(marks.contains("r1"));
  for (const auto& [principal, ids] : file.hidden_rooms) EXPECT_FALSE(ids.contains("r1"));
}

}  // namespace
}  // namespace orvix_desktop::testing
