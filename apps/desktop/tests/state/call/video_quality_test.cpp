// The quality asked of the media server for each member's camera follows the size it is shown
// at, and only its changes reach the engine.
#include "apps/desktop/src/state/call/video_quality.h"

#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/tests/state/call/call_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

TEST(VideoQuality, SizesMapToThreeClasses) {
  const std::vector<std::pair<double, int>> cases = {{0, 0},   {269.9, 0}, {270, 1},
                                                     {539, 1}, {540, 2},   {2000, 2}};
  for (const auto& [size, quality] : cases) EXPECT_EQ(quality_for_size(size), quality) << size;
}

class MemberQuality : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    bob_ = create_member(app, "bob:1", "Bob");
    cid_ = create_member(app, "cid:1", "Cid");
    app.update(*bob_, [](Member& m, kit::Context<Member>&) {
      m.camera = VideoView{.identity = "bob:1", .track = "TR_b"};
    });
    engine->log.clear();
  }
  // What the call window does for a tile `height` high at `scale`.
  void tile(const kit::Entity<Member>& member, double height, double scale) {
    app.update(member, [&](Member& m, kit::Context<Member>&) {
      request_member_quality(m, *engine, quality_for_size(height * scale));
    });
  }
  std::optional<kit::Entity<Member>> bob_;
  std::optional<kit::Entity<Member>> cid_;
};

TEST_F(MemberQuality, OnlyAChangedClassIsAskedFor) {
  auto& e = *engine;
  const auto& bob = *bob_;
  const auto& cid = *cid_;
  tile(bob, 269, 1.0);
  tile(bob, 135, 2.0);  // 270 physical pixels
  tile(bob, 300, 1.0);
  tile(cid, 600, 1.0);  // no camera: never asked
  tile(read().me, 600, 1.0);
  EXPECT_EQ(engine->log, (std::vector<std::string>{"set_member_track_option bob:1 TR_b 0",
                                                   "set_member_track_option bob:1 TR_b 1"}));

  // The widget: a member missing from its sizes, or every member with no sizes, is at size 0.
  engine->log.clear();
  choose_widget_qualities(e, {bob, cid}, {{cid.id(), 800.0}}, app);
  choose_widget_qualities(e, {bob}, {}, app);
  choose_widget_qualities(e, {bob}, {{bob.id(), 540.0}}, app);
  EXPECT_EQ(engine->log, (std::vector<std::string>{"set_member_track_option bob:1 TR_b 0",
                                                   "set_member_track_option bob:1 TR_b 2"}));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
