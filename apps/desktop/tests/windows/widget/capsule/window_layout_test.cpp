// The widget window's layout and move decisions as tables: side widths by hint,
// where a pill puts its caption, card and bubbles, the column's side area, the tucked tab, and
// when the render moves, resizes or leaves the window.
#include "apps/desktop/src/windows/widget/capsule/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvix_desktop::widget {
namespace {

using P = widget::PanelMode::Kind;

// Only a member card carries an identity here.
widget::PanelMode hint(P kind) { return {kind, kind == P::MemberCard ? "ann:1" : ""}; }

// The wider need wins: More asks for 216, but a caption beside it raises the area to 300.
TEST(SideWidthTest, ByHintWithAndWithoutCaption) {
  EXPECT_EQ(side_width(std::nullopt, false), 0);
  EXPECT_EQ(side_width(std::nullopt, true), 300);
  EXPECT_EQ(side_width(hint(P::More), false), 216);
  EXPECT_EQ(side_width(hint(P::More), true), 300);
  EXPECT_EQ(side_width(hint(P::People), false), 252);
  EXPECT_EQ(side_width(hint(P::Poke), false), 300);
}

// A 1920 x 1040 work area starting 40 above the screen's bottom; a 287-long pill.
LayoutInput pill_at(double anchor_y) {
  // The anchor is the pill's bottom right corner, so the pill covers x 613 to 900 and y from
  // anchor_y to anchor_y + 52.
  return {.anchor = {900, anchor_y}, .work = {0, 40, 1920, 1040}, .length = 287, .faces = 2};
}

TEST(PillLayoutTest, CaptionCardAndBubblesGoWhereThereIsRoom) {
  struct Row {
    const char* what;
    LayoutInput in;
    bool extras_above, card_above;
    // offset_y is the distance from the window's top down to the anchor: 52 with nothing above the
    // pill, 90 with a caption above it.
    float height, offset_y;
  };
  auto with = [](LayoutInput in, std::optional<widget::PanelMode> h, float card, bool caption,
                 float bubble) {
    in.hint = std::move(h);
    in.card = card;
    in.caption = caption;
    in.bubble_height = bubble;
    return in;
  };
  // Heights add up from the pill's 52, a caption's 38 and a card plus 10: 52 + 38 + 78 = 168.
  // Bubbles steer the choice of side but add no height, so a 112 bubble with a caption still gives
  // 90. At anchor 129 the room below is 89, one short of the 90 a 68 card needs; at 130 it just
  // fits.
  const std::vector<Row> rows = {
      {"bare pill", pill_at(500), true, false, 52, 52},
      {"caption near the bottom goes above", with(pill_at(60), {}, 0, true, 0), true, false, 90,
       90},
      {"caption with room both ways still goes above", with(pill_at(500), {}, 0, true, 0), true,
       false, 90, 90},
      {"caption near the top goes below", with(pill_at(1040), {}, 0, true, 0), false, false, 90,
       52},
      {"card alone above when it fits", with(pill_at(500), hint(P::Poke), 68, false, 0), true, true,
       130, 130},
      {"card alone below near the top", with(pill_at(1000), hint(P::Poke), 68, false, 0), true,
       false, 130, 52},
      // extras above: the card goes below when card + 10 + 12 <= room below (500 - 40 = 460).
      {"card below a caption above", with(pill_at(500), hint(P::Poke), 68, true, 0), true, false,
       168, 90},
      {"card above a caption above when below is short",
       with(pill_at(129), hint(P::Poke), 68, true, 0), true, true, 168, 168},
      {"card exactly fitting below", with(pill_at(130), hint(P::Poke), 68, true, 0), true, false,
       168, 90},
      {"bubbles and caption below near the top", with(pill_at(1000), {}, 0, true, 112), false,
       false, 90, 52},
      {"bubbles above when below has no room", with(pill_at(100), {}, 0, true, 112), true, false,
       90, 90},
  };
  for (const Row& row : rows) {
    const WindowLayout out = widget_window_layout(row.in);
    EXPECT_EQ(out.extras_above, row.extras_above) << row.what;
    EXPECT_EQ(out.card_above, row.card_above) << row.what;
    EXPECT_EQ(out.height, row.height) << row.what;
    EXPECT_EQ(out.offset_y, row.offset_y) << row.what;
    // In each row the window keeps the pill's width and its right edge stays on the anchor, so
    // what is added only grows it up or down.
    EXPECT_EQ(out.width, 287) << row.what;
    EXPECT_EQ(out.offset_x, 287) << row.what;
    EXPECT_EQ(out.anchor, row.in.anchor) << row.what;
  }
}

TEST(ColumnLayoutTest, SideAreaOpensTowardsTheMiddle) {
  LayoutInput left{.column = true, .anchor = {60, 400}, .work = {0, 40, 1920, 1040}, .length = 300};
  WindowLayout out = widget_window_layout(left);
  EXPECT_TRUE(out.side_right);
  EXPECT_EQ(out.width, 52);
  EXPECT_EQ(out.height, 300);
  EXPECT_EQ(out.offset_x, 52);
  EXPECT_EQ(out.offset_y, 300);

  // A caption without a hint: a 300-wide side area, 30 high.
  left.caption = true;
  out = widget_window_layout(left);
  EXPECT_EQ(out.width, 52 + 8 + 300);
  EXPECT_EQ(out.height, 300);

  // The mirrored spot at the right edge opens to the left; a tall card sets the height.
  LayoutInput right = left;
  right.anchor = {1912, 400};
  // The caption is still set in the copied input, so its 300 beats the 252 of People.
  right.hint = hint(P::People);
  right.card = 330;
  out = widget_window_layout(right);
  EXPECT_FALSE(out.side_right);
  EXPECT_EQ(out.width, 52 + 8 + 300);
  // The sum is 370, more than the column's 300, so the side area decides the height.
  EXPECT_EQ(out.height, 330 + 2 + 38);
  EXPECT_EQ(out.offset_x, out.width);
  EXPECT_EQ(out.offset_y, out.height);
  EXPECT_TRUE(out.card_above && out.extras_above);

  // The middle line: anchor.x - 26 below the work area's middle opens to the right.
  right.anchor = {985.9, 400};
  // 985.9 - 26 = 959.9 is left of the middle at 960, while 986 - 26 lands on it and opens to the
  // left.
  EXPECT_TRUE(widget_window_layout(right).side_right);
  right.anchor = {986, 400};
  EXPECT_FALSE(widget_window_layout(right).side_right);
}

TEST(TuckedLayoutTest, TheWindowIsTheTab) {
  // The tab follows free_position, whose x is 1000, and not anchor, whose x is 900: 1000 - 143.5 -
  // 29.5 = 827. The returned anchor is the tab's bottom right corner, so its x is 827 + 59 = 886.
  LayoutInput in{.tucked = shell::Edge::Bottom,
                 .anchor = {900, 52},
                 .work = {0, 40, 1920, 1040},
                 .length = 287,
                 .faces = 3,
                 .free_position = {1000, 52}};
  WindowLayout out = widget_window_layout(in);
  // 3 × 15 + 14 = 59 long, centred on the pill's centre (1000 - 143.5) and rounded.
  EXPECT_EQ(out.width, 59);
  EXPECT_EQ(out.height, 18);
  EXPECT_EQ(out.offset_x, 59);
  EXPECT_EQ(out.offset_y, 18);
  EXPECT_EQ(out.anchor, (Point{std::round(1000 - 143.5 - 29.5) + 59, 40}));
  in.tucked = shell::Edge::Left;
  out = widget_window_layout(in);
  EXPECT_EQ(out.width, 18);
  EXPECT_EQ(out.height, 59);
  // Tucked left, the tab's right edge is one thickness from the work area's left side: 0 + 18.
  EXPECT_EQ(out.anchor.x, 18);
}

TEST(WidgetMoveTest, MovesOnlyWhatChanged) {
  using K = MoveDecision::Kind;
  // The window's right edge, 613 + 287, meets the anchor at 900 and the sent sizes equal the
  // wanted ones, so there is nothing to do until a row changes a field.
  const MoveInput free_layout{.bounds = {613, 40, 287, 52},
                              .anchor = {900, 40},
                              .width = 287,
                              .height = 52,
                              .offset_x = 287,
                              .offset_y = 52,
                              .sent_width = 287,
                              .sent_height = 52,
                              .sent_offset_x = 287,
                              .sent_offset_y = 52};
  struct Row {
    const char* what;
    MoveInput in;
    K kind;
  };
  auto changed = [&](auto&& fn) {
    MoveInput in = free_layout;
    fn(in);
    return in;
  };
  const std::vector<Row> rows = {
      {"unchanged free widget", free_layout, K::Nothing},
      {"a pending move", changed([](MoveInput& in) { in.anchor_known = in.had_pending = true; }),
       K::Move},
      {"a new size keeps the anchor", changed([](MoveInput& in) { in.height = 90; }), K::Place},
      {"new offsets alone", changed([](MoveInput& in) { in.offset_y = 90; }), K::Place},
      {"tucked tab in place", changed([](MoveInput& in) {
         // The target x is 900 - 59 = 841. The sent sizes still hold the pill's 287 x 52, yet the
         // answer is Nothing, so a tucked tab is judged by its real bounds.
         in.tucked = true;
         in.bounds = {841, 40, 59, 18};
         in.width = 59, in.height = 18, in.offset_x = 59, in.offset_y = 18;
       }),
       K::Nothing},
      {"tucked tab within the tolerance", changed([](MoveInput& in) {
         in.tucked = true;
         // Each of the four numbers is 1 off, which is accepted.
         in.bounds = {842, 39, 60, 17};
         in.width = 59, in.height = 18, in.offset_x = 59, in.offset_y = 18;
       }),
       K::Nothing},
      {"tucked tab 2 away", changed([](MoveInput& in) {
         in.tucked = true;
         in.bounds = {843, 40, 59, 18};
         in.width = 59, in.height = 18, in.offset_x = 59, in.offset_y = 18;
       }),
       K::Move},
      {"tucked by a drop", changed([](MoveInput& in) {
         in.tucked = true;
         in.anchor_known = in.had_pending = true;
         // The bounds already match; the pending move alone asks for the Move.
         in.bounds = {841, 40, 59, 18};
         in.width = 59, in.height = 18, in.offset_x = 59, in.offset_y = 18;
       }),
       K::Move},
  };
  for (const Row& row : rows) EXPECT_EQ(decide_widget_move(row.in).kind, row.kind) << row.what;
}

TEST(CaptionWidthTest, PillAndColumn) {
  // A pill's caption stops growing at 420. The column's 360 is 52 + 8 + 300, of which the caption
  // gets 300.
  EXPECT_EQ(caption_width(false, 287, 287), 287);
  EXPECT_EQ(caption_width(false, 485, 485), 420);
  EXPECT_EQ(caption_width(true, 300, 360), 300);
}

}  // namespace
}  // namespace orvix_desktop::widget
