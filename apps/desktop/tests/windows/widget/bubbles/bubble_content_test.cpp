// A bubble's content: the corner radius and hide-button geometry tables, the face and its ring,
// name pill and hide button, the own screen's status and Stop, and the gestures a bubble answers.
#include "apps/desktop/src/windows/widget/bubbles/bubble_content.h"

#include <gtest/gtest.h>

#include <cmath>

#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/icon.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "platform/kit/layout/layout.h"
#include "platform/kit/text/text_system.h"
#include "platform/kit/app/view.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {

using call_window::testing::has_text;
using call_window::testing::texts_of;
using call_window::testing::uses_icon;

// Up to a height of 180 the radius is half the shorter side. The sliding rows fit half the height
// blended towards 26 by (h − 180) / 70 and rounded: at 200 that is 100 − 74 × 20 / 70 = 78.9, so
// 79, and at 215 it is 107.5 − 81.5 / 2 = 66.75, so 67.
TEST(BubbleGeometry, CornerRadiusByShape) {
  struct Case {
    float w, h, r;
  };
  const std::vector<Case> cases = {
      {112, 112, 56},       // round
      {100, 99.6f, 49.8f},  // within half a pixel of square: still round
      {240, 180, 90},       // a pill up to 180 high
      {300, 200, 79},       // sliding towards 26
      {300, 215, 67},      {400, 250, 26}, {400, 260, 26},  // and staying there
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(bubble_corner_radius(c.w, c.h), c.r) << c.w << " x " << c.h;
  }
}

TEST(BubbleGeometry, TheHideButtonSitsOnTheCornerCircleAt45Degrees) {
  struct Case {
    float w, r;
    kit::Point at;
  };
  const std::vector<Case> cases = {
      {112, 56, {71.577164f, 16.422836f}},
      {300, 79, {252.840622f, 23.159378f}},
      {96, 10, {74, -2}},  // a radius under 17: the centre on the corner point itself
  };
  for (const Case& c : cases) {
    const kit::Point at = hide_button_position(c.w, c.r);
    EXPECT_NEAR(at.x, c.at.x, 1e-4) << c.w << " r " << c.r;
    EXPECT_NEAR(at.y, c.at.y, 1e-4) << c.w << " r " << c.r;
  }
}

// Draws one bubble from the test's input.
struct TestBubble {
  // Called on each render, so a new frame shows the call's current state and not a tree built
  // once.
  std::function<kit::Element(kit::App&)> body;
  kit::Element render(kit::Window&, kit::Context<TestBubble>& cx) { return body(cx.app()); }
};

// Offers two ways to look at a bubble: laid_out() gives a bare element tree for checks of geometry
// and text, while open_bubble() and click_bubble() put it in a window for gestures. The handlers
// only record what they were asked to do.
class BubbleContent : public call_window::testing::CallWindowTest {
 protected:
  // The hovered flag is fixed here: set_hovered merely logs, so a test that needs the hovered look
  // has to pass true.
  BubbleInput input(BubbleKind kind, std::optional<kit::Entity<call::Member>> member,
                    kit::Size size, bool hovered = false) {
    return BubbleInput{
        .kind = std::move(kind),
        .call = *call,
        .member = std::move(member),
        .hovered = hovered,
        .size = size,
        .handlers = {
            .set_hovered = [this](kit::App&, bool over) { log.push_back(over ? "over" : "out"); },
            .press = [this](kit::App&, kit::Window&) { log.push_back("press"); },
            .toggle_size = [this](kit::App&) { log.push_back("toggle size"); },
            .scale =
                [this](kit::App&, float f) {
                  log.push_back("scale");
                  factor = f;
                },
            .dismiss = [this](kit::App&) { log.push_back("dismiss"); },
        }};
  }
  kit::Element laid_out(const BubbleInput& in) {
    // The outer box has the window's size, so the bubble is laid out from (0, 0) and its bounds
    // compare directly with the geometry tables.
    kit::Element root = kit::div().w(in.size.width).h(in.size.height).child(render_bubble(in, app));
    kit::TextSystem text;
    kit::layout_tree(root, in.size, text, kit::TextStyle{});
    return root;
  }
  void open_bubble(BubbleInput in) {
    auto handle = app.open_window<TestBubble>({.size = in.size}, [&](kit::Window&, kit::App& a) {
      // The input is moved into the view's body, which keeps it for all later renders; the
      // window's size was read from it before this builder runs.
      return a.insert(TestBubble{
          .body = [this, in = std::move(in)](kit::App& ap) { return render_bubble(in, ap); }});
    });
    ASSERT_TRUE(handle.has_value());
    bubble_window_ = handle->any();
  }
  void click_bubble(const kit::ElementId& id) {
    kit::Window& w = *app.window(bubble_window_->id());
    // A fresh frame comes first, so that the element is looked up in a tree that reflects changes
    // made since the last one.
    w.refresh();
    w.prepare_frame();
    const kit::Element* target = w.root_element()->find(id);
    ASSERT_NE(target, nullptr) << id.name;
    // The bubble's window is the latest opened, so its host is the last in the list.
    system.hosts().back()->click(target->bounds().center());
    executor.run_until_idle();
  }
  // The window's handlers capture this fixture, so the window is closed and pending work drained
  // while the log and factor still exist.
  ~BubbleContent() override {
    if (bubble_window_) app.close_window(bubble_window_->id());
    executor.run_until_idle();
  }

  std::vector<std::string> log;
  // The argument of the latest scale call.
  float factor = 0;
  std::optional<kit::AnyWindowHandle> bubble_window_;
};

// The face's children are checked by index, so their order matters: avatar box, ring, name row.
// The ring is there because the member is speaking, and the avatar's 56 is half of the bubble's
// 112.
TEST_F(BubbleContent, ASquareFaceHasItsRingNamePillAndHideButtonInPlace) {
  auto ann = add_member("ann:1", "Ann Lee");
  update_member(ann, [](call::Member& m) { m.speaking = true; });
  const kit::Element root =
      laid_out(input(BubbleKind::member("ann:1"), ann, {112, 112}, /*hovered=*/true));
  const kit::Element& bubble = *root.find("bubble");
  const kit::Element& face = bubble.child_elements()[0];
  ASSERT_EQ(face.child_elements().size(), 3u) << "avatar box, ring, name row";
  EXPECT_EQ(face.child_elements()[0].child_elements()[0].bounds().size, (kit::Size{56, 56}));
  const kit::Element& ring = face.child_elements()[1];
  EXPECT_FLOAT_EQ(ring.style().radii.top_left, 56) << "a circle";
  EXPECT_FLOAT_EQ(ring.style().border_widths.top, 2.5f);
  const kit::Element& name_row = face.child_elements()[2];
  EXPECT_FLOAT_EQ(112 - name_row.bounds().bottom(), 9) << "round(112 × 0.08)";
  EXPECT_TRUE(has_text(name_row, "Ann"));
  const kit::Element* hide = root.find("dismiss");
  ASSERT_NE(hide, nullptr);
  // The same numbers as the first row of the hide-button table, since a 112 square has a radius of
  // 56.
  EXPECT_NEAR(hide->bounds().left(), 71.577164f, 1e-4);
  EXPECT_NEAR(hide->bounds().top(), 16.422836f, 1e-4);
  EXPECT_EQ(face.style().background->gradient, ui::avatar_gradient("Ann Lee"));
}

// Nobody is speaking, so there is no ring to count: at 70 the face holds the avatar box alone, and
// at 76 the name row joins it.
TEST_F(BubbleContent, TheNamePillNeedsAHeightOf76) {
  auto ann = add_member("ann:1", "Ann");
  for (const auto& [h, rows] : std::vector<std::pair<float, std::size_t>>{{70, 1}, {76, 2}}) {
    const kit::Element root = laid_out(input(BubbleKind::member("ann:1"), ann, {h, h}));
    EXPECT_EQ(root.find("bubble")->child_elements()[0].child_elements().size(), rows) << h;
  }
}

TEST_F(BubbleContent, TheOwnFaceReadsYouAndShowsNoRingWhileMuted) {
  const auto me = read().me;
  // Speaking is set together with muted to show that muting wins over the ring; the empty name
  // shows that the "You" label doesn't depend on it.
  update_member(me, [](call::Member& m) {
    m.name = "";
    m.muted = true;
    m.speaking = true;
  });
  const kit::Element root = laid_out(input({BubbleKind::Kind::OwnCamera}, me, {112, 112}));
  const kit::Element& face = root.find("bubble")->child_elements()[0];
  EXPECT_EQ(face.child_elements().size(), 2u) << "no ring";
  EXPECT_TRUE(has_text(face, "You"));
  EXPECT_TRUE(uses_icon(face, ui::Icon::MicOff));
  const kit::LinearGradient g = *face.style().background->gradient;
  EXPECT_EQ(g.from, kit::from_hsla({61.f / 360, 0.55f, 0.52f, 1})) << "an empty name: hue 61";
}

// Each case takes away one condition: the pointer, then the member, then the face. The own screen
// is given a member and a pointer, so only its kind can keep the button away.
TEST_F(BubbleContent, TheHideButtonShowsOnlyOverAFaceWithAMember) {
  auto ann = add_member("ann:1", "Ann");
  EXPECT_EQ(laid_out(input(BubbleKind::member("ann:1"), ann, {96, 96})).find("dismiss"), nullptr)
      << "pointer outside";
  const kit::Element gone =
      laid_out(input(BubbleKind::member("left:1"), std::nullopt, {96, 96}, true));
  EXPECT_EQ(gone.find("dismiss"), nullptr);
  EXPECT_TRUE(gone.find("bubble")->child_elements()[0].child_elements().empty()) << "dark face";
  EXPECT_EQ(laid_out(input({BubbleKind::Kind::OwnScreen}, ann, {200, 120}, true)).find("dismiss"),
            nullptr);
}

TEST_F(BubbleContent, TheOwnScreenShowsItsShareAndStopsItWithoutADrag) {
  EXPECT_TRUE(has_text(laid_out(input({BubbleKind::Kind::OwnScreen}, std::nullopt, {200, 120})),
                       "Starting to share…"));
  // The input holds the call's entity, so the next layout reads the new share from it. Kind 0
  // reads as text and kind 1 as motion.
  update_call([](call::Call& c, auto&) { c.my_share = call::ShareSettings{.fps = 15, .kind = 0}; });
  EXPECT_TRUE(has_text(laid_out(input({BubbleKind::Kind::OwnScreen}, std::nullopt, {200, 120})),
                       "Sharing · 15 fps · text"));
  update_call([](call::Call& c, auto&) { c.my_share->kind = 1; });
  EXPECT_TRUE(has_text(laid_out(input({BubbleKind::Kind::OwnScreen}, std::nullopt, {200, 120})),
                       "Sharing · 15 fps · motion"));

  open_bubble(input({BubbleKind::Kind::OwnScreen}, std::nullopt, {200, 120}));
  click_bubble("stop-share");
  // Stopping goes straight to the engine, whose log is separate from the fixture's log of handler
  // calls.
  EXPECT_EQ(engine->log.back(), "stop_screen_share");
  EXPECT_EQ(std::count(log.begin(), log.end(), "press"), 0) << "no drag from the Stop button";
  // The counterpart of the check above: a click on the bubble's centre does press, so the zero
  // count wasn't due to a handler that never fires.
  click_bubble("bubble");
  EXPECT_EQ(std::count(log.begin(), log.end(), "press"), 1);
}

TEST_F(BubbleContent, TheHideButtonDismissesWithoutPressingTheBubble) {
  auto ann = add_member("ann:1", "Ann");
  open_bubble(input(BubbleKind::member("ann:1"), ann, {112, 112}, true));
  click_bubble("dismiss");
  EXPECT_EQ(std::count(log.begin(), log.end(), "dismiss"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "press"), 0);
}

// Both turns fit a factor of exp(dy / 400): −120 gives exp(−0.3), about 0.74, which shrinks, and
// 48 gives exp(0.12), about 1.13, which grows.
TEST_F(BubbleContent, AWheelTurnScalesTheBubbleByItsFactor) {
  auto ann = add_member("ann:1", "Ann");
  open_bubble(input(BubbleKind::member("ann:1"), ann, {112, 112}));
  kit::Window& w = *app.window(bubble_window_->id());
  w.prepare_frame();
  // Measured once for both turns, because the scale handler only records the factor and leaves the
  // bubble's size alone.
  const kit::Point centre = w.root_element()->find("bubble")->bounds().center();
  const struct {
    float dy;
    float factor;
  } turns[] = {{-120, std::exp(-0.3f)}, {48, std::exp(0.12f)}};
  for (const auto& turn : turns) {
    system.hosts().back()->wheel(centre, {0, turn.dy});
    executor.run_until_idle();
    ASSERT_EQ(log.back(), "scale");
    EXPECT_NEAR(factor, turn.factor, 1e-5) << turn.dy;
  }
}

}  // namespace
}  // namespace orvix_desktop::widget
