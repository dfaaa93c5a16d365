/*
 * Checks who gets a face slot in the widget, whose camera bubble is followed, and what a click on
 * a face changes. One state carries the slots, the followed member with the time the following
 * began, and the hidden bubbles; layout and clicks both update it. A layout first drops members
 * who no longer qualify, then fills free slots, then lets stronger newcomers replace weaker ones.
 * Time is passed in, so the tests step through the hold without waiting.
 */
#include "apps/desktop/src/windows/widget/capsule/member_slots.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_desktop::widget {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Slots = std::vector<std::string>;

// Far enough from the default instant that subtracting seconds or minutes never comes near it;
// that instant serves below as a speaker's missing time.
const Instant kNow = Instant{} + std::chrono::hours(10);

SlotMember quiet(std::string id, std::optional<Instant> last = std::nullopt) {
  return {.identity = std::move(id), .last_active = last};
}
SlotMember speaking(std::string id, Instant last = kNow) {
  return {.identity = std::move(id), .speaking = true, .last_active = last};
}
SlotMember sharer(std::string id) { return {.identity = std::move(id), .sharer = true}; }
SlotMember camera(SlotMember m) {
  m.has_camera = true;
  return m;
}

// In a large call the rules have an order: sharing outweighs being away, being muted or away
// outweighs speaking and recent activity, and speaking outweighs a missing time. The limit of 120
// s is inclusive, and a time in the future counts as recent. A small call skips all of this and
// shows everybody.
TEST(KeepsFaceSlotTest, LargeCallsShowSharersSpeakersAndRecentActivityOnly) {
  struct Case {
    const char* what;
    SlotMember m;
    bool small;
    bool shown;
  };
  SlotMember muted = speaking("m");
  muted.muted = true;
  SlotMember away = quiet("a", kNow);
  away.away = true;
  SlotMember away_sharer = sharer("s");
  away_sharer.away = true;
  const std::vector<Case> cases = {
      {"small call: silent without time", quiet("q"), true, true},
      {"small call: muted", muted, true, true},
      {"muted speaker", muted, false, false},
      {"away", away, false, false},
      {"away sharer", away_sharer, false, true},
      {"speaking without time", speaking("s", Instant{}), false, true},
      {"no time", quiet("q"), false, false},
      {"exactly 120 s", quiet("q", kNow - seconds(120)), false, true},
      {"120.001 s", quiet("q", kNow - seconds(120) - milliseconds(1)), false, false},
      {"in the future", quiet("q", kNow + seconds(500)), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keeps_face_slot(c.m, c.small, kNow), c.shown) << c.what;
  }
}

TEST(LayoutWidgetMembersTest, FillsReplacesAndKeepsSlotOrder) {
  struct Case {
    const char* what;
    Slots before;
    std::vector<SlotMember> members;
    Slots after;
  };
  // Two members still make a small call, where silent ones stay; with three, a muted member
  // already loses the slot. There are three slots, ranked sharer, speaker, then quiet by latest
  // activity. A replacement takes over the loser's position, so the other faces do not jump: with
  // quiet slots 5, 50 and 20 s old, a newcomer at 30 s takes the middle one, and a newcomer at 60
  // s gets none.
  const std::vector<Case> cases = {
      {"small call keeps the silent", {}, {quiet("a"), quiet("b")}, {"a", "b"}},
      {"newcomers sorted: sharer, speaker, recent",
       {},
       {quiet("old", kNow - seconds(60)), quiet("new", kNow - seconds(5)), speaking("sp"),
        sharer("sh")},
       {"sh", "sp", "new"}},
      {"a muted member loses the slot, the rest keep order",
       {"a", "b", "c"},
       {quiet("a", kNow), {.identity = "b", .muted = true, .last_active = kNow}, quiet("c", kNow)},
       {"a", "c"}},
      {"a leaver loses the slot",
       {"gone", "a"},
       {quiet("a", kNow), quiet("b", kNow), quiet("c", kNow)},
       {"a", "b", "c"}},
      {"three sharers: a speaking newcomer gets nothing",
       {"s1", "s2", "s3"},
       {sharer("s1"), sharer("s2"), sharer("s3"), speaking("x")},
       {"s1", "s2", "s3"}},
      {"a speaker takes the silent slot's place",
       {"a", "b", "c"},
       {speaking("a"), quiet("b", kNow - seconds(10)), speaking("c"), speaking("x")},
       {"a", "x", "c"}},
      {"speakers full: a speaking newcomer is dropped",
       {"a", "b", "c"},
       {speaking("a"), speaking("b"), speaking("c"), speaking("x")},
       {"a", "b", "c"}},
      {"a sharer replaces the weakest speaker (the oldest, first on ties)",
       {"a", "b", "c"},
       {speaking("a", kNow - seconds(3)), speaking("b", kNow - seconds(9)),
        speaking("c", kNow - seconds(9)), sharer("x")},
       {"a", "x", "c"}},
      {"a more recent quiet newcomer replaces the oldest quiet slot",
       {"a", "b", "c"},
       {quiet("a", kNow - seconds(5)), quiet("b", kNow - seconds(50)),
        quiet("c", kNow - seconds(20)), quiet("x", kNow - seconds(30))},
       {"a", "x", "c"}},
      {"an older quiet newcomer is dropped",
       {"a", "b", "c"},
       {quiet("a", kNow - seconds(5)), quiet("b", kNow - seconds(50)),
        quiet("c", kNow - seconds(20)), quiet("x", kNow - seconds(60))},
       {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SlotState state{.slots = c.before};
    // With a bubble for each member nobody is followed, so the returned change can come from the
    // slots alone.
    const bool changed = layout_widget_members(state, c.members, true, kNow);
    EXPECT_EQ(state.slots, c.after) << c.what;
    EXPECT_EQ(changed, c.after != c.before) << c.what;
  }
}

TEST(LayoutWidgetMembersTest, FollowsTheSpeakerAfterTheHold) {
  // All three have cameras and recent activity, so they keep their slots throughout, and after the
  // first layout a change can come just from the followed member.
  std::vector<SlotMember> members = {camera(speaking("a", kNow - seconds(1))),
                                     camera(quiet("b", kNow - seconds(2))),
                                     camera(quiet("c", kNow - seconds(3)))};
  SlotState state;
  EXPECT_TRUE(layout_widget_members(state, members, false, kNow));
  EXPECT_EQ(state.followed, "a");
  EXPECT_EQ(state.followed_since, kNow);

  // b starts speaking 2 s later: a is kept while the hold runs, b is followed after it.
  members[1] = camera(speaking("b", kNow + seconds(2)));
  // Both a and b count as speaking now, and b is the more recent. The hold wins at 2 s and has run
  // out at 3 s, which keeps the bubble from flickering between people who talk in quick turns.
  EXPECT_FALSE(layout_widget_members(state, members, false, kNow + seconds(2)));
  EXPECT_EQ(state.followed, "a");
  EXPECT_TRUE(layout_widget_members(state, members, false, kNow + seconds(3)));
  EXPECT_EQ(state.followed, "b");
  // The hold starts anew with each switch, counted from the layout that made it and not from when
  // b began to speak.
  EXPECT_EQ(state.followed_since, kNow + seconds(3));

  // Nobody speaks: the followed member stays while they have a shown bubble.
  members[0].speaking = members[1].speaking = false;
  EXPECT_FALSE(layout_widget_members(state, members, false, kNow + seconds(20)));
  EXPECT_EQ(state.followed, "b");

  // Hidden: the latest active among the rest, the later one in call order on a tie.
  state.hidden_bubbles.insert("b");
  // Equal times for a and c leave the call order to decide; c comes later and wins.
  members[0].last_active = members[2].last_active = kNow;
  EXPECT_TRUE(layout_widget_members(state, members, false, kNow + seconds(21)));
  EXPECT_EQ(state.followed, "c");

  // A bubble each: nobody is followed.
  EXPECT_TRUE(layout_widget_members(state, members, true, kNow + seconds(22)));
  // Cleared rather than kept, so that a later return to following does not begin with an old
  // choice.
  EXPECT_EQ(state.followed, std::nullopt);
}

// The flags after the member say whether the face is one's own and whether follow mode is on. The
// own face is tested first and leaves the state untouched, as the caller is the one to switch the
// camera.
TEST(ClickFaceTest, HidesShowsAndFollows) {
  const SlotMember a = camera(quiet("a"));
  const SlotMember b = camera(quiet("b"));

  SlotState state{.followed = "a"};
  // One's own face: only the camera.
  EXPECT_EQ(click_face(state, a, true, true, kNow), FaceClick::ToggleCamera);
  EXPECT_EQ(state.followed, "a");
  EXPECT_TRUE(state.hidden_bubbles.empty());
  // No camera: nothing at all.
  EXPECT_EQ(click_face(state, quiet("c"), false, true, kNow), FaceClick::Nothing);
  EXPECT_TRUE(state.hidden_bubbles.empty());
  // Follow mode: another face is followed; the followed face is hidden.
  EXPECT_EQ(click_face(state, b, false, true, kNow), FaceClick::Relayout);
  EXPECT_EQ(state.followed, "b");
  EXPECT_EQ(click_face(state, b, false, true, kNow), FaceClick::Relayout);
  EXPECT_TRUE(state.hidden_bubbles.contains("b"));
  // A hidden face is shown again and followed.
  EXPECT_EQ(click_face(state, b, false, true, kNow + seconds(1)), FaceClick::Relayout);
  EXPECT_FALSE(state.hidden_bubbles.contains("b"));
  EXPECT_EQ(state.followed, "b");
  // The click came a second later than the others, which shows that following again restarts the
  // hold instead of keeping the old time.
  EXPECT_EQ(state.followed_since, kNow + seconds(1));
  // Without follow mode a click toggles the bubble only.
  SlotState each;
  click_face(each, a, false, false, kNow);
  EXPECT_TRUE(each.hidden_bubbles.contains("a"));
  click_face(each, a, false, false, kNow);
  EXPECT_FALSE(each.hidden_bubbles.contains("a"));
  // Showing a bubble again must not start following anybody when follow mode is off.
  EXPECT_EQ(each.followed, std::nullopt);
}

}  // namespace
}  // namespace orvix_desktop::widget
