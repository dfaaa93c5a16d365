/*
 * Checks the decisions behind the widget view as plain functions: what a hover changes, where the
 * anchor lies and which step the outline window needs next. The functions update the state they
 * are given and return what is left for the caller to do. The outline test therefore plays the
 * caller, setting the window and opening fields between calls as the real window's report would.
 */
#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_desktop::widget {
namespace {

using Kind = HoveredControl::Kind;

TEST(ZoneDebugTest, NamesEveryFieldInOrder) {
  const Zone zone{shell::Edge::Bottom, true, false, {1040, 52}, {826.5, 40, 59, 18}};
  EXPECT_EQ(zone_debug(zone),
            "Zone { edge: Bottom, tuck: true, column: false, corner: (1040.0, 52.0), "
            "pill: Rect { x: 826.5, y: 40.0, w: 59.0, h: 18.0 } }");
  // Whole numbers keep their ".0", but a very large value switches to exponent form, which has
  // none.
  EXPECT_EQ(rect_debug({-0.1, 1e21, 0, 3}), "Rect { x: -0.1, y: 1e+21, w: 0.0, h: 3.0 }");
}

TEST(HoveredControlTest, MembersAreEqualOnlyWithTheSameIdentity) {
  EXPECT_EQ(HoveredControl::member("ann"), HoveredControl::member("ann"));
  EXPECT_NE(HoveredControl::member("ann"), HoveredControl::member("Ann"));
  EXPECT_NE(HoveredControl::member("ann"), HoveredControl{Kind::People});
  // The identity counts for members alone, so text left in another kind must not make two equal
  // controls differ.
  EXPECT_EQ((HoveredControl{Kind::People, "left over"}), HoveredControl{Kind::People});
  EXPECT_EQ(HoveredControl{Kind::Captions}.index(), 6);

  // A control's button opens its card, closes it when open, and takes over from another.
  const HoveredControl more{Kind::More};
  EXPECT_EQ(toggle_hover(std::nullopt, more), more);
  EXPECT_EQ(toggle_hover(more, more), std::nullopt);
  EXPECT_EQ(toggle_hover(HoveredControl{Kind::People}, more), more);
}

// The two results are independent. A notify needs a different value, while the hint task needs
// some value and no task already running, so hovering the same member again can start the task
// without a render. The new value is stored in each case.
TEST(SetCapsuleHoverTest, NotifiesOnChangeAndStartsTheHintTaskForAnyValue) {
  struct Case {
    const char* what;
    std::optional<HoveredControl> current, value;
    bool hint_running;
    bool notify, start;
  };
  const auto ann = HoveredControl::member("ann");
  const auto bob = HoveredControl::member("bob");
  const std::vector<Case> cases = {
      {"none to none: nothing at all", std::nullopt, std::nullopt, false, false, false},
      {"same member: no render, but the hint task", ann, ann, false, false, true},
      {"same member, hint running", ann, ann, true, false, false},
      {"another member", ann, bob, true, true, false},
      {"opened", std::nullopt, ann, false, true, true},
      {"closed: never starts the task", ann, std::nullopt, false, true, false},
  };
  for (const Case& c : cases) {
    std::optional<HoveredControl> current = c.current;
    const HoverChange change = set_capsule_hover(current, c.value, c.hint_running);
    EXPECT_EQ(change.notify, c.notify) << c.what;
    EXPECT_EQ(change.start_hint_task, c.start) << c.what;
    EXPECT_EQ(current, c.value) << c.what;
  }
}

TEST(WidgetAnchorTest, StoredOrFromTheWindowAndOffsets) {
  EXPECT_EQ(widget_anchor(true, {5, 6}, {100, 200, 400, 300}, {10, 20}), (Point{5, 6}));
  // A new widget's offsets are the window's size: its bottom-right corner.
  EXPECT_EQ(widget_anchor(false, {}, {100, 200, 400, 300}, {400, 300}), (Point{500, 200}));
  // The x offset counts from the window's left edge and the y offset down from its top: 100 + 350
  // = 450, and 200 + 300 - 60 = 440.
  EXPECT_EQ(widget_anchor(false, {}, {100, 200, 400, 300}, {350, 60}), (Point{450, 440}));
}

TEST(SyncOutlineTest, OpensOnceThenPlacesAndHidesOnlyOnChange) {
  using K = OutlineStep::Kind;
  OutlineState s;
  const Rect body{10, 20, 287, 52};
  s.rect = body;
  // This step also marks the state as opening, which is what keeps the next call from opening a
  // second window.
  EXPECT_EQ(sync_outline(s).kind, K::Open);
  EXPECT_EQ(sync_outline(s).kind, K::Nothing);  // the opening is not reported yet
  const Rect tab{0, 20, 16, 52};
  s.rect = tab;
  s.has_window = true;  // reported
  s.opening = false;
  // The rectangle changed while the window was opening, so the first placement uses the latest one
  // and not the one asked for at the start.
  EXPECT_EQ(sync_outline(s), (OutlineStep{K::Place, tab, 8.0}));
  EXPECT_EQ(sync_outline(s).kind, K::Nothing);
  s.rect = body;
  EXPECT_EQ(sync_outline(s), (OutlineStep{K::Place, body, 26.0}));
  s.rect.reset();
  EXPECT_EQ(sync_outline(s), (OutlineStep{K::Hide, Rect{}, 8.0}));
  EXPECT_EQ(sync_outline(s).kind, K::Nothing);
  // Hiding a never-opened outline sends nothing.
  OutlineState fresh;
  EXPECT_EQ(sync_outline(fresh).kind, K::Nothing);
}

// The width alone decides: 18.5 is still a tab and 19 is not. The large radius, 26, is half of the
// body's height of 52.
TEST(SyncOutlineTest, TabsGetTheSmallRadius) {
  EXPECT_EQ(outline_corner_radius({0, 0, 16, 52}), 8.0);
  EXPECT_EQ(outline_corner_radius({0, 0, 18.5, 40}), 8.0);
  EXPECT_EQ(outline_corner_radius({0, 0, 19, 40}), 26.0);
}

}  // namespace
}  // namespace orvix_desktop::widget
