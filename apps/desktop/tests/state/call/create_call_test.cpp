/*
 * Creates a call and checks the state it holds once the first join has been answered but the
 * engine has not reported a connection. The fixture's start supplies the session and a join
 * answer, which passes from the host to the engine.
 */
#include "apps/desktop/tests/state/call/call_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

using CreateCallTest = CallFixture;

TEST_F(CreateCallTest, NewCallStartsJoiningWithItsInitialState) {
  start(true, {.server = "http://127.0.0.1:9/",
               .web = "http://127.0.0.1:9",
               .name = "Me Myself",
               .token = "token",
               .camera = true});
  const Call& c = read();
  EXPECT_EQ(c.room, "room-1");
  EXPECT_EQ(c.room_name, "Standup");
  // The trailing slash of the session's server address is dropped.
  EXPECT_EQ(c.server, "http://127.0.0.1:9");
  EXPECT_EQ(c.leg, Leg::Joining);
  EXPECT_FALSE(c.mic_on);
  EXPECT_TRUE(me().muted);
  EXPECT_TRUE(me().is_self);
  EXPECT_EQ(me().name, "Me Myself");
  EXPECT_EQ(c.camera_state, CameraState::Off);
  // The wish for a camera is only remembered; the camera itself stays off while joining.
  EXPECT_TRUE(c.camera_on_connect);
  EXPECT_EQ(c.permission_prompt, PermissionPrompt::None);
  EXPECT_EQ(c.share_settings, (ShareSettings{.fps = 15, .kind = 0}));
  EXPECT_EQ(app.read(c.transcript).own_name, "Me Myself");
  // The first join went out at once and its answer reached the engine.
  ASSERT_EQ(host->join_requests.size(), 1u);
  ASSERT_EQ(engine->joins.size(), 1u);
  EXPECT_EQ(engine->joins[0].identity, "me:1");
  // One answer fills both: the call keeps the account part, its own member the full "me:1".
  EXPECT_EQ(c.identity, "me");
  EXPECT_EQ(me().identity, "me:1");
}

}  // namespace
}  // namespace orvix_desktop::call::testing
