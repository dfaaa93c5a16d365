// The shared builders as element trees (measures, colours, ids, listeners), a press that must
// stop at a round button, and golden images of a panel of builders at scale 1 and 2.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/rows.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::ui {
namespace {

using testing::px_of;

// Dereferences the optional colour, so it may be called just on elements that set their own text
// colour.
kit::Color text_colour(const kit::Element& e) { return *e.style().text.color; }

// Both sizes are checked through the same call, with the compact flag as the one difference. The
// children are read by position: the icon is child 0 and the label child 1, which is why their
// count is asserted before either is indexed.
TEST(ButtonBuilders, CompactAndNormalMeasures) {
  struct Row {
    bool compact;
    float height, radius, padding, text;
  };
  for (const Row& row : {Row{true, 24, 7, 9, 12}, Row{false, 28, 8, 12, 12.5f}}) {
    SCOPED_TRACE(row.compact ? "compact" : "normal");
    const auto b = button("join", "Join", Icon::Phone, ButtonStyle::Primary, row.compact);
    EXPECT_EQ(px_of(b.style().height), row.height);
    EXPECT_EQ(b.style().radii, kit::Corners::all(row.radius));
    EXPECT_EQ(px_of(b.style().padding.left), row.padding);
    EXPECT_EQ(px_of(b.style().padding.right), row.padding);
    EXPECT_EQ(px_of(b.style().padding.top), 0);
    EXPECT_EQ(*b.style().text.size, row.text);
    EXPECT_EQ(*b.style().text.weight, 600);
    ASSERT_EQ(b.child_elements().size(), 2u);
    const auto& glyph = b.child_elements()[0];
    EXPECT_EQ(glyph.asset_path(), "icons/phone.svg");
    EXPECT_EQ(px_of(glyph.style().width), 13);
    EXPECT_EQ(b.child_elements()[1].text(), "Join");
    EXPECT_EQ(*b.element_id(), kit::ElementId("join"));
  }
  // With no icon the label moves up to child 0, so no empty icon slot is left in the row. The
  // missing cursor and hover style set this form apart from `button`, which the next test expects
  // to have both.
  const auto plain = button_element("x", "Only", std::nullopt, ButtonStyle::Secondary, false);
  ASSERT_EQ(plain.child_elements().size(), 1u);
  EXPECT_EQ(plain.child_elements()[0].text(), "Only");
  EXPECT_FALSE(plain.style().cursor) << "the element form is not clickable";
  EXPECT_FALSE(plain.hover_style());
}

// Runs the different button makers through one set of checks: face colour, label ink, an icon in
// the same ink as the label, the pointing hand and the hover opacity. A new maker that shares this
// look can be covered by adding a row.
TEST(ButtonBuilders, StylesColourFaceLabelAndIcon) {
  struct Row {
    kit::Element element;
    kit::Color face, ink;
  };
  // The two `settings_key_row` entries differ just in their first flag: true gives the dark face
  // that `chip_button` also has, false gives the blue face of the primary button.
  Row rows[] = {
      {button("a", "A", Icon::Check, ButtonStyle::Primary, false), palette::hex(0x4F8CFF),
       palette::hex(0xFFFFFF)},
      {button_with_id({"row", 3}, "B", Icon::Check, ButtonStyle::Danger), palette::hex(0xE5484D),
       palette::hex(0xFFFFFF)},
      {settings_key_row("k", "C", Icon::Check, true, false), palette::hex(0x22242B),
       palette::hex(0xF2F3F5)},
      {settings_key_row("k", "C", Icon::Check, false, false), palette::hex(0x4F8CFF),
       palette::hex(0xFFFFFF)},
      {chip_button({"chip", 7}, "D", Icon::Check, true), palette::hex(0x22242B),
       palette::hex(0xF2F3F5)},
  };
  for (const Row& row : rows) {
    // The label is the last child, so its letter from A to E names the failing row in the output.
    SCOPED_TRACE(row.element.child_elements().back().text());
    EXPECT_EQ(row.element.style().background->color, row.face);
    EXPECT_EQ(text_colour(row.element), row.ink);
    EXPECT_EQ(text_colour(row.element.child_elements()[0]), row.ink) << "icon tint";
    EXPECT_EQ(row.element.style().cursor, kit::Cursor::PointingHand);
    EXPECT_EQ(row.element.hover_style()->opacity, 0.88f);
  }
  // Index 1 is the `button_with_id` row, so this check depends on the order of the table above.
  // Its id pairs a name with a number, which keeps buttons in repeated rows distinct.
  EXPECT_EQ(*rows[1].element.element_id(), kit::ElementId("row", 3));
  EXPECT_EQ(px_of(rows[1].element.style().height), 24) << "id-per-row buttons are compact";
}

TEST(ButtonBuilders, IconSizeFollowsTheButtonSide) {
  struct Row {
    float side, icon;
  };
  // The expected icons are whole pixels at a little over half the side: 15 of 28 is about 0.54 and
  // 11 of 20 is 0.55.
  for (const Row& row : {Row{28, 15}, Row{26, 14}, Row{24, 13}, Row{20, 11}}) {
    const auto b = icon_button("b", Icon::Copy, row.side);
    EXPECT_EQ(px_of(b.style().width), row.side);
    EXPECT_EQ(px_of(b.child_elements()[0].style().width), row.icon) << "side " << row.side;
    EXPECT_EQ(text_colour(b.child_elements()[0]), palette::hex(0x9BA1AC));
    EXPECT_EQ(b.hover_style()->background->color, palette::white(0.07f));
  }
  // Round buttons carry a smaller icon for their size than the square ones, a little under half
  // the diameter: 14 of 32 is about 0.44 and 18 of 40 is 0.45.
  for (const Row& row : {Row{32, 14}, Row{38, 17}, Row{40, 18}}) {
    const auto b = round_icon_button("r", Icon::Mic, row.side, RoundStyle::Green);
    EXPECT_EQ(px_of(b.child_elements()[0].style().width), row.icon) << "diameter " << row.side;
    EXPECT_EQ(b.style().background->color, palette::hex(0x3FD07A));
    EXPECT_EQ(text_colour(b.child_elements()[0]), palette::hex(0x06240F));
    EXPECT_EQ(b.hover_style()->opacity, 0.82f);
  }
  const auto tint = round_icon_button("r", Icon::PhoneOff, 40, RoundStyle::RedTint);
  // The alpha is written as a byte over 255, here about 0.24, so that it lands exactly on an 8-bit
  // colour step.
  EXPECT_EQ(tint.style().background->color, palette::hex(0xFF453A, 61 / 255.f));
}

// The button sits inside a parent that fills the scene and counts left presses. A press that
// bubbled up from the button would therefore raise the count.
TEST(ButtonBuilders, LeftPressOnARoundButtonStaysThere) {
  testing::UiScene scene;
  int background_presses = 0;
  scene.lay_out({120, 60}, [&] {
    return kit::div()
        .id("background")
        .size_full()
        .on_mouse_down(kit::MouseButton::Left, [&](const kit::MouseDownEvent&, kit::Window&,
                                                   kit::App&) { ++background_presses; })
        .child(round_icon_button("mic", Icon::Mic, 40, RoundStyle::Glass));
  });
  // The point (20, 20) is the middle of the 40-pixel button. The release ends this press before
  // the next one starts elsewhere.
  scene.host().mouse(kit::MouseEvent::Kind::Down, {20, 20});
  scene.host().mouse(kit::MouseEvent::Kind::Up, {20, 20});
  EXPECT_EQ(background_presses, 0);
  // Control case: (100, 50) is outside the button but inside the 120 x 60 parent. It shows that
  // the parent does listen, so the zero above comes from the button and not from a dead listener.
  scene.host().mouse(kit::MouseEvent::Kind::Down, {100, 50});
  EXPECT_EQ(background_presses, 1);
}

TEST(Blocks, CountBadgeInPlainDecimalAndGreenWhileActive) {
  struct Row {
    std::uint64_t count;
    const char* text;
  };
  // The largest 64-bit value has 20 digits and would show a narrowing to a smaller or signed type;
  // 1234 would show a thousands separator or a shortened form. The number is child 1, after the
  // icon.
  for (const Row& row : {Row{0, "0"}, Row{7, "7"}, Row{1234, "1234"},
                         Row{std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"}}) {
    EXPECT_EQ(count_badge({"n", 1}, Icon::Users, row.count, false).child_elements()[1].text(),
              row.text);
  }
  const auto active = count_badge({"n", 1}, Icon::Users, 3, true);
  EXPECT_EQ(active.style().background->color, palette::hex(0x3FD07A, 38 / 255.f));
  EXPECT_EQ(text_colour(active.child_elements()[0]), palette::hex(0x3FD07A));
  const auto idle = count_badge({"n", 1}, Icon::Users, 3, false);
  // An idle badge has no background at all, rather than a transparent one, so the optional itself
  // is tested.
  EXPECT_FALSE(idle.style().background);
  EXPECT_EQ(text_colour(idle), palette::hex(0x676D78));
}

TEST(Rows, SelectedRoomRowDoesNotChangeOnHover) {
  testing::UiScene scene;
  const kit::Color unlit = palette::hex(0x141519);
  // Paints one row across the whole 100 x 40 scene and samples its centre. For the hovered case
  // the pointer moves after the first paint, because the row must have been laid out before the
  // pointer can hit it, and the window is then rendered again.
  auto colour_at_row = [&](bool selected, bool hovered) {
    const QImage image = scene.paint({100, 40}, [selected, unlit] {
      return kit::div().size_full().bg(unlit).child(
          side_room_row({"room", 0}, selected).h(40).w_full());
    });
    if (!hovered) return image.pixelColor(50, 20);
    scene.host().mouse(kit::MouseEvent::Kind::Move, {50, 20});
    return scene.window().render_to_image().pixelColor(50, 20);
  };
  const QColor idle = colour_at_row(false, false);
  // The idle row adds no fill of its own, so the parent's colour shows through unchanged.
  EXPECT_EQ(idle, QColor(0x14, 0x15, 0x19));
  // White at 0.05 over a red channel of 0x14 (20) gives about 20 + 0.05 x 235 = 32, a small but
  // visible step. The test asks just for a difference, so rounding in the blend does not matter.
  EXPECT_NE(colour_at_row(false, true), idle) << "white at 0.05 while hovered";
  const QColor selected = colour_at_row(true, false);
  EXPECT_NE(selected, idle);
  // Compared with the selected colour sampled before the move: hovering must not add its tint on
  // top of the selection.
  EXPECT_EQ(colour_at_row(true, true), selected);
  EXPECT_EQ(*side_room_row({"room", 0}, false).group_name(), "row");
  // The row comes back as an empty container, and its caller supplies the contents.
  EXPECT_TRUE(side_room_row({"room", 0}, false).child_elements().empty());
}

// A panel of the builders; the golden shows their shapes, colours, icons and text together.
kit::Element builder_panel() {
  // Mixes states as well as builders, such as normal and compact buttons and a model row with its
  // flag on and off, so one picture covers several variants. Any change to the order, texts or
  // gaps here alters both goldens.
  return kit::div()
      .size_full()
      .bg(palette::hex(0x141519))
      .flex_col()
      .p(10)
      .gap(8)
      .child(kit::div()
                 .flex()
                 .gap(6)
                 .items_center()
                 .child(button("join", "Join", Icon::Phone, ButtonStyle::Primary, false))
                 .child(button("leave", "Leave", Icon::PhoneDown, ButtonStyle::Danger, true))
                 .child(chip_button({"chip", 1}, "Copy link", Icon::Link, true))
                 .child(icon_button("more", Icon::Ellipsis, 26))
                 .child(round_icon_button("mic", Icon::MicOff, 40, RoundStyle::LightRed))
                 .child(round_icon_button("end", Icon::PhoneDown, 40, RoundStyle::Red)))
      .child(kit::div()
                 .flex()
                 .gap(6)
                 .items_center()
                 .child(prompt_card("Sharing your screen", palette::kText, palette::kSurface))
                 .child(count_badge({"people", 0}, Icon::Users, 12, true))
                 .child(model_setup_row({"effort", 0}, "Low", true))
                 .child(model_setup_row({"effort", 1}, "High", false)))
      .child(notice(Icon::Mic, "Nobody can hear you until you turn the microphone on."))
      .child(timeline_row(Icon::Captions, "Transcript"))
      .child(kit::div()
                 .relative()
                 .h(150)
                 .child(empty_state(Icon::Users, "No rooms yet", "Make one."))
                 .child(ring_overlay(14, 2, palette::kBlue)));
}

// The same 420 x 340 layout is painted twice with just the scale changed. Each scale has its own
// golden, since text, icons and thin rings are rasterised anew rather than enlarged.
TEST(BuilderGoldens, PanelAtScaleOneAndTwo) {
  testing::UiScene scene;
  testing::expect_golden(scene.paint({420, 340}, builder_panel, 1.0), "ui/builders@1x.png");
  testing::expect_golden(scene.paint({420, 340}, builder_panel, 2.0), "ui/builders@2x.png");
}

}  // namespace
}  // namespace orvix_desktop::ui
