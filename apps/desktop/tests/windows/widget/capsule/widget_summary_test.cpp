/*
 * Checks the choices behind what the widget shows: which bubbles are wanted, the aspect of the
 * user's own screen, the order of faces in the stack and the one hint to display. Each rule is
 * called directly with literal inputs, and the order of a returned list is part of the check.
 */
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace orvix_desktop::widget {
namespace {

using K = BubbleKind::Kind;

TEST(WantedBubblesTest, ScreenFirstThenFollowedOrSlotCamerasThenOwnCamera) {
  const std::vector<BubbleSlot> slots = {{"a", true}, {"b", false}, {"c", true}};
  const std::unordered_set<std::string> hidden = {"c", "gone"};
  // Of the slots only a is left: b's flag is false and c is hidden, while the hidden id "gone"
  // matches no slot. With the second argument true the slots are passed over, even when nobody is
  // followed.
  EXPECT_EQ(wanted_bubbles(true, false, "x", slots, hidden, true),
            (std::vector<BubbleKind>{{K::OwnScreen}, BubbleKind::member("a"), {K::OwnCamera}}));
  EXPECT_EQ(wanted_bubbles(false, true, "a", slots, hidden, false),
            (std::vector<BubbleKind>{{K::Followed}}));
  EXPECT_EQ(wanted_bubbles(false, true, std::nullopt, slots, hidden, true),
            (std::vector<BubbleKind>{{K::OwnCamera}}));
}

TEST(OwnScreenAspectTest, KnownSizesOnlyAndClamped) {
  EXPECT_FLOAT_EQ(*own_screen_aspect(2560, 1440), 1.7777778f);
  // 1080 / 1920 = 0.5625 is raised to 1, and 5120 / 1440, about 3.56, is lowered to 2.5.
  EXPECT_EQ(own_screen_aspect(1080, 1920), 1.0f);
  EXPECT_EQ(own_screen_aspect(5120, 1440), 2.5f);
  EXPECT_EQ(own_screen_aspect(0, 1440), std::nullopt);
  EXPECT_EQ(own_screen_aspect(1440, 0), std::nullopt);
}

TEST(StackOrderTest, RecentFirstTimelessLastCallOrderOnTies) {
  const call::Instant t{};
  using std::chrono::seconds;
  // Index 2 is the most recent but sits in a slot, so it is left out; 1 and 3 tie at 5 seconds and
  // keep their call order.
  const std::vector<std::optional<call::Instant>> last = {
      std::nullopt, t + seconds(5), t + seconds(9), t + seconds(5), std::nullopt, t + seconds(1)};
  const std::vector<bool> in_slot = {false, false, true, false, false, false};
  EXPECT_EQ(stack_order(last, in_slot), (std::vector<std::size_t>{1, 3, 5, 0, 4}));
}

TEST(CallStatusHintTest, FirstMatchWins) {
  using P = PanelMode::Kind;
  const PanelMode card{P::MemberCard, "ann"};
  EXPECT_EQ(call_status_hint(true, card, {true, true, true}), std::nullopt);
  EXPECT_EQ(call_status_hint(false, card, {true, true, true}), PanelMode{P::Poke})
      << "a question is not hidden behind an open panel";
  EXPECT_EQ(call_status_hint(false, card, {false, true, true}), PanelMode{P::TranscriptAsk});
  // The mute hint yields to an open card, unlike the two questions above, which replace it.
  EXPECT_EQ(call_status_hint(false, card, {false, false, true}), card);
  EXPECT_EQ(call_status_hint(false, std::nullopt, {true, true, true}), PanelMode{P::Poke});
  EXPECT_EQ(call_status_hint(false, std::nullopt, {false, true, true}),
            PanelMode{P::TranscriptAsk});
  EXPECT_EQ(call_status_hint(false, std::nullopt, {false, false, true}), PanelMode{P::MuteHint});
  EXPECT_EQ(call_status_hint(false, std::nullopt, {}), std::nullopt);
}

}  // namespace
}  // namespace orvix_desktop::widget
