/*
 * Checks the comparisons that keep the widget from reacting to news that changes nothing it shows.
 * A member is reduced to a digest and compared with the stored one, and a poke invitation is
 * compared with the last one seen. Both checks store the new value themselves, so asking twice
 * with the same input gives true and then false.
 */
#include "apps/desktop/src/windows/widget/capsule/member_digest.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace orvix_desktop::widget {
namespace {

TEST(MemberDigestTest, FrameShapeIsHeightPerHundredOfWidth) {
  struct Case {
    std::uint32_t w, h, shape;
  };
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // The division drops the fraction: 720 x 100 / 1280 = 56.25 gives 56, and 1280 x 100 / 720 gives
  // 177. A zero side gives 0 instead of a division by zero. For 1 x kMax the hundredfold height
  // does not fit in 32 bits, so the result is held at the maximum and must not wrap.
  const std::vector<Case> cases = {
      {1280, 720, 56}, {720, 1280, 177}, {640, 480, 75}, {0, 480, 0},
      {640, 0, 0},     {1, kMax, kMax},  {3, 1, 33},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_shape(c.w, c.h), c.shape) << c.w << " x " << c.h;
  }
}

TEST(MemberDigestTest, OnlyAKnownMemberWithAChangedDigestRendersAgain) {
  std::map<int, MemberDigest> digests{{1, {.name = "Ann"}}};
  MemberDigest ann{.name = "Ann"};
  EXPECT_FALSE(note_member_digest(digests, 1, ann));  // unchanged
  EXPECT_FALSE(note_member_digest(digests, 2, ann));  // not the widget's member
  // The lookup must not add the unknown member, or the next digest for it would count as a known
  // one.
  EXPECT_FALSE(digests.contains(2));

  ann.camera_shape = 56;
  ann.has_camera = true;
  EXPECT_TRUE(note_member_digest(digests, 1, ann));
  EXPECT_EQ(digests.at(1), ann);
  ann.camera_shape = 75;  // the camera turned from 16:9 to 4:3
  EXPECT_TRUE(note_member_digest(digests, 1, ann));
  ann.speaking = true;
  EXPECT_TRUE(note_member_digest(digests, 1, ann));
  EXPECT_FALSE(note_member_digest(digests, 1, ann));
}

TEST(MemberDigestTest, ReadsTheMembersShownState) {
  call::Member member{.identity = "ann:1", .name = "Ann", .speaking = true, .away = true};
  MemberDigest digest = member_digest(member);
  EXPECT_EQ(digest, (MemberDigest{.name = "Ann", .speaking = true, .away = true}));
  member.camera.emplace();  // a camera without frames yet
  digest = member_digest(member);
  EXPECT_TRUE(digest.has_camera);
  // Shape 0 stands for a camera whose frame size is not known yet; the first frame then changes
  // the digest and so causes a render.
  EXPECT_EQ(digest.camera_shape, 0u);
}

TEST(PokeSeenTest, ANewInvitationUntucksOnceAndItsEndIsOnlyNoted) {
  std::optional<call::PokeInvitation> seen;
  const call::PokeInvitation poke{.room = "r1", .room_name = "Standup", .from = "Ann", .at = 5};
  EXPECT_TRUE(note_poke_invitation(seen, poke));
  EXPECT_FALSE(note_poke_invitation(seen, poke));  // the same invitation again
  call::PokeInvitation later = poke;
  later.at = 6;
  EXPECT_TRUE(note_poke_invitation(seen, later));
  call::PokeInvitation back = later;
  back.back = true;
  EXPECT_TRUE(note_poke_invitation(seen, back));
  // The end is stored although the answer is false. That is why the very first invitation counts
  // as new again two lines further down.
  EXPECT_FALSE(note_poke_invitation(seen, std::nullopt));  // gone: nothing to untuck for
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_TRUE(note_poke_invitation(seen, poke));
}

}  // namespace
}  // namespace orvix_desktop::widget
