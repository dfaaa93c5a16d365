// The widget's pill: which pieces it shows for the call, the stack's pile and count, the faces'
// rings, badges and marks, the controls' looks and clicks, and the length cross-check against
// the widget window's size.
#include "apps/desktop/src/windows/widget/pill/tiles_pill.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/ui/button_style.h"
#include "apps/desktop/src/ui/icon.h"
#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "apps/desktop/tests/windows/widget/widget_render_fixture.h"
#include "platform/kit/layout/layout.h"
#include "platform/kit/text/text_system.h"

namespace orvix_desktop::widget {
namespace {

using call_window::testing::has_text;
using call_window::testing::texts_of;
using call_window::testing::uses_icon;

// Ids of the pill's direct children, "face" ids with their number.
std::vector<std::string> child_ids(const kit::Element& pill) {
  std::vector<std::string> ids;
  for (const auto& child : pill.child_elements()) {
    if (!child.element_id()) {
      // A wrapper (captions, mic group) names itself by its first child.
      if (child.child_elements().size() >= 4) {
        ids.push_back("controls");
      } else if (!child.child_elements().empty() && child.child_elements()[0].element_id()) {
        ids.push_back(child.child_elements()[0].element_id()->name);
      } else {
        // Neither an id nor a child with one: what remains is the plain line between the faces and
        // the controls.
        ids.push_back("divider");
      }
      continue;
    }
    const auto& id = *child.element_id();
    // An indexed id gets its number appended, so face 0 reads "face0"; ids without an index stay
    // as they are.
    ids.push_back(id.index ? id.name + std::to_string(*id.index) : id.name);
  }
  return ids;
}

// Expected colours come from the shared style table, so a change of palette does not break these
// tests, only a button that picks the wrong style.
kit::Color face_of(ui::RoundStyle style) { return ui::look_of(style).face; }

class TilesPill : public testing::WidgetRenderTest {
 protected:
  // Builds the tree without layout: ids, styles, icons and listeners can be checked, but bounds
  // need laid_out_pill().
  kit::Element pill() { return render_capsule_tiles(view(), summary(), app); }
  // The root only gives the pill space to lay out in and is dropped afterwards. Bounds stay
  // relative to that root, so tests compare differences between edges, not absolute positions.
  kit::Element laid_out_pill() {
    kit::Element root = kit::div().size_full().child(pill());
    kit::TextSystem text;
    kit::layout_tree(root, {1200, 1200}, text, kit::TextStyle{});
    return std::move(root.child_elements()[0]);
  }
};

TEST_F(TilesPill, AloneShowsTheSeatTheOwnFaceTheDividerAndTheControls) {
  const kit::Element p = pill();
  EXPECT_EQ(child_ids(p), (std::vector<std::string>{"seat", "face0", "divider", "controls"}));
  EXPECT_TRUE(uses_icon(*p.find("seat"), ui::Icon::Plus));
  const kit::Element& controls = p.child_elements().back();
  EXPECT_EQ(child_ids(controls), (std::vector<std::string>{"more", "share", "mic", "leave"}));

  add_member("ann:1", "Ann Lee");
  EXPECT_EQ(pill().find("seat"), nullptr) << "no seat once somebody else is there";
}

TEST_F(TilesPill, TheStackPilesUpToThreeFacesAndCountsTheRest) {
  // Expected pile for a number of members outside the slots. The vectors list only the faces
  // behind the front one, so their length plus one is the number of faces drawn.
  struct Case {
    int others;
    std::vector<float> back_offsets;  // of the faces behind, back to front
    std::vector<float> back_opacity;
    std::string count;  // empty: no count
  };
  // Each face further back shifts by 9. With five others three faces are drawn, at 18, 9 and 0,
  // and the count says "+4" because it leaves out only the front face, not all three drawn ones.
  const std::vector<Case> cases = {
      {1, {}, {}, ""},
      {2, {9}, {0.45f}, "+1"},
      {5, {18, 9}, {0.3f, 0.45f}, "+4"},
  };
  const char* names[] = {"Ann", "Bob", "Cid", "Dee", "Eve"};
  int added = 0;
  for (const Case& c : cases) {
    // Members stay in the call between cases, so this only tops up: one, then one more, then three
    // more. The cases must therefore be in rising order.
    while (added < c.others) {
      add_member(std::string(names[added]) + ":1", names[added]);
      ++added;
    }
    const kit::Element p = laid_out_pill();
    const kit::Element* stack = p.find("stack");
    ASSERT_NE(stack, nullptr) << c.others;
    const kit::Element& pile = stack->child_elements()[0];
    ASSERT_EQ(pile.child_elements().size(), c.back_offsets.size() + 1) << c.others;
    for (std::size_t j = 0; j < c.back_offsets.size(); ++j) {
      const kit::Element& back = pile.child_elements()[j];
      EXPECT_FLOAT_EQ(back.bounds().left() - pile.bounds().left(), c.back_offsets[j]) << c.others;
      EXPECT_FLOAT_EQ(back.child_elements()[0].style().opacity, c.back_opacity[j]) << c.others;
    }
    // The front face is the last child, so it is painted over the others, and it sits at the
    // pile's left edge while those behind stick out to the right.
    const kit::Element& front = pile.child_elements().back();
    EXPECT_FLOAT_EQ(front.bounds().left(), pile.bounds().left());
    EXPECT_FLOAT_EQ(front.child_elements()[0].style().opacity, 0.7f);
    // One face of 40 plus 9 for each one behind: 40, 49 and 58 for the three cases.
    EXPECT_FLOAT_EQ(pile.bounds().size.width, 40 + 9 * c.back_offsets.size());
    if (c.count.empty()) {
      EXPECT_EQ(stack->child_elements().size(), 1u) << c.others;
    } else {
      EXPECT_TRUE(has_text(*stack, c.count)) << c.others;
    }
  }
}

TEST_F(TilesPill, FacesShowRingsBadgesAndMarksByTheMembersState) {
  auto ann = add_member("ann:1", "Ann");
  auto bob = add_member("bob:1", "Bob");
  // With both members in slots they take faces 0 and 1, and the user's own face follows as face 2.
  slots = {ann, bob};
  give_camera(bob, call_window::testing::solid_frame(4, 4, 100, 128, 128));
  hidden.insert("bob:1");
  auto screen = add_screen("bob:1", "Bob", nullptr);
  // Away, muted and speaking at once, to show that away wins: the face is dimmed and carries the
  // moon, with no ring and no mute badge.
  update_member(ann, [](call::Member& m) {
    m.away = true;
    m.muted = true;
    m.speaking = true;
  });
  update_member(bob, [](call::Member& m) { m.speaking = true; });

  const kit::Element p = pill();
  const kit::Element& ann_face = *p.find(kit::ElementId("face", 0));
  EXPECT_FLOAT_EQ(ann_face.child_elements()[0].style().opacity, 0.4f);
  EXPECT_EQ(ann_face.child_elements().size(), 2u) << "the avatar and the away badge only";
  EXPECT_TRUE(uses_icon(ann_face.child_elements()[1], ui::Icon::Moon));
  EXPECT_FALSE(ann_face.style().cursor) << "no camera: not clickable";
  EXPECT_EQ(ann_face.interactivity()->click.size(), 0u);
  EXPECT_EQ(ann_face.interactivity()->hover.size(), 1u) << "hovering still opens the card";

  const kit::Element& bob_face = *p.find(kit::ElementId("face", 1));
  EXPECT_TRUE(bob_face.style().cursor);
  // The ring comes straight after the avatar among the face's children, so its border is read from
  // index 1.
  EXPECT_EQ(bob_face.child_elements()[1].style().border_widths.top, 2.5f) << "speaking ring";
  EXPECT_TRUE(uses_icon(bob_face, ui::Icon::VideoOff)) << "hidden bubble mark";
  // The badge's id joins the sharer's identity and the screen's track, which keeps two screens of
  // one person apart.
  EXPECT_NE(p.find(kit::ElementId("share-bob:1/" + app.read(screen).track)), nullptr);

  // The user's own face: always clickable, never a hidden mark or share badge.
  update_member(app.read(*call).me, [](call::Member& m) { m.identity = "me:1"; });
  // Hiding the user's own identity as well makes the check below meaningful: the mark must be left
  // out although the id is in the hidden set.
  hidden.insert("me:1");
  const kit::Element with_me = pill();
  const kit::Element& own = *with_me.find(kit::ElementId("face", 2));
  EXPECT_TRUE(own.style().cursor);
  EXPECT_FALSE(uses_icon(own, ui::Icon::VideoOff));
}

TEST_F(TilesPill, ControlsFollowTheCallAndTheOpenPanel) {
  add_member("ann:1", "Ann");
  // Sets every state that changes a control at once, so the recording and captions pieces appear
  // and each button has a look of its own to check.
  update_call([](call::Call& c, auto&) {
    c.recording = call::Recording{.identity = "ann:1", .name = "Ann"};
    c.transcriber = call::Transcriber{.identity = "ann:1", .name = "Ann"};
    c.my_share = call::ShareSettings{};
    c.mic_on = false;
  });
  open_panel = PanelMode{PanelMode::Kind::Captions, {}};
  kit::Element p = pill();
  // No slots are filled, so Ann goes to the stack and the user's own face is face 0. Recording and
  // captions stand between the divider and the controls.
  EXPECT_EQ(child_ids(p), (std::vector<std::string>{"face0", "stack", "divider", "recording",
                                                    "captions", "controls"}));
  EXPECT_EQ(p.find("captions")->style().background->color, face_of(ui::RoundStyle::Light));
  EXPECT_EQ(p.find("recording")->style().background->color, face_of(ui::RoundStyle::RedTint));
  EXPECT_EQ(p.find("share")->style().background->color, face_of(ui::RoundStyle::Blue));
  EXPECT_TRUE(uses_icon(*p.find("share"), ui::Icon::MonitorOff));
  EXPECT_EQ(p.find("mic")->style().background->color, face_of(ui::RoundStyle::LightRed));
  EXPECT_EQ(p.find("more")->style().background->color, face_of(ui::RoundStyle::Glass));
  // The stack shows its open panel by a stronger background, 0.06 against the 0.12 expected once
  // People is open.
  EXPECT_EQ(p.find("stack")->style().background->color, kit::white(0.06f));

  open_panel = PanelMode{PanelMode::Kind::People, {}};
  p = pill();
  EXPECT_EQ(p.find("stack")->style().background->color, kit::white(0.12f));
  EXPECT_EQ(p.find("captions")->style().background->color, face_of(ui::RoundStyle::Glass));

  // The microphone is still off here, so this also checks that a held talk key takes precedence
  // over the muted look.
  update_call([](call::Call& c, auto&) { c.talk_key_held = true; });
  EXPECT_EQ(pill().find("mic")->style().background->color, face_of(ui::RoundStyle::Green));
}

TEST_F(TilesPill, TheMicRingShowsForUnderTwoPointEightSecondsAfterMutedSpeech) {
  // Index 2 of the controls is the mic's group: one child is the button alone, two means the ring
  // is drawn as well. The pill is rebuilt on each call, so the current fake time counts.
  const auto mic_group_size = [&] {
    const kit::Element p = pill();
    const kit::Element& controls = p.child_elements().back();
    return controls.child_elements()[2].child_elements().size();
  };
  update_call([](call::Call& c, auto&) {
    c.mic_on = false;
    c.muted_speech_at.reset();
  });
  EXPECT_EQ(mic_group_size(), 1u);
  const call::Instant heard = app.executor().now();
  update_call([&](call::Call& c, auto&) { c.muted_speech_at = heard; });
  EXPECT_EQ(mic_group_size(), 2u);
  // One nanosecond short of 2.8 s the ring is still there; the next step lands exactly on 2.8 s,
  // where it must be gone, so the limit itself is excluded.
  executor.advance(std::chrono::nanoseconds(2'799'999'999));
  EXPECT_EQ(mic_group_size(), 2u);
  executor.advance(std::chrono::nanoseconds(1));
  EXPECT_EQ(mic_group_size(), 1u);
  update_call([](call::Call& c, auto&) { c.mic_on = true; });
  EXPECT_EQ(mic_group_size(), 1u);
}

TEST_F(TilesPill, ClicksReachTheWidgetAndTheCall) {
  auto ann = add_member("ann:1", "Ann");
  // Ann needs a slot and a camera for her face to be clickable, and Bob is left out of the slots
  // so that there is a stack to click.
  slots = {ann};
  give_camera(ann, call_window::testing::solid_frame(4, 4, 100, 128, 128));
  add_member("bob:1", "Bob");
  open_widget();

  click_in_widget("more");
  // The first click stored More as the open panel through the fixture's handler, so the rebuilt
  // button asks to close it and "panel none" is logged.
  click_in_widget("more");
  click_in_widget("stack");
  click_in_widget(kit::ElementId("face", 0));
  // Moving the pointer to the mic is what takes it off Ann's face, hence "unhover ann:1" before
  // "press mic".
  click_in_widget("mic");
  EXPECT_EQ(log, (std::vector<std::string>{"panel More", "panel none", "panel People",
                                           "hover ann:1", "press face", "click face ann:1",
                                           "unhover ann:1", "press mic", "click mic"}));
  log.clear();
  // Leaving does not go through the logging handlers but acts on the call itself, so the result is
  // read from the call's leg.
  click_in_widget("leave");
  EXPECT_EQ(read().leg, call::Leg::Ended) << "leave ends the call's leg";
}

TEST_F(TilesPill, TheSeatCopiesTheLinkAndTurnsIntoACheck) {
  open_widget();
  EXPECT_TRUE(uses_icon(*widget_frame().find("seat"), ui::Icon::Plus));
  click_in_widget("seat");
  ASSERT_TRUE(read().notice.has_value()) << "the copy ran (this test app has no clipboard)";
  EXPECT_EQ(read().notice->text, "Couldn't copy the link");
  // The copy failed above, so the time of a successful one is set by hand to reach the check mark.
  update_call([&](call::Call& c, auto&) { c.link_copied_at = app.executor().now(); });
  EXPECT_TRUE(uses_icon(*widget_frame().find("seat"), ui::Icon::Check));
}

TEST_F(TilesPill, AVerticalPillStandsInAColumnOfWidth52) {
  add_member("ann:1", "Ann");
  add_member("bob:1", "Bob");
  vertical = true;
  const kit::Element p = laid_out_pill();
  EXPECT_FLOAT_EQ(p.bounds().size.width, 52);
  // Children run own face, stack, divider, because neither Ann nor Bob has a slot. In a column the
  // divider lies across, 24 wide and 1 high.
  const kit::Element& divider = p.child_elements()[2];
  EXPECT_EQ(divider.bounds().size, (kit::Size{24, 1}));
  const kit::Element* stack = p.find("stack");
  const kit::Element& count = stack->child_elements()[1];
  EXPECT_FLOAT_EQ(count.bounds().size.height, 16);
  EXPECT_TRUE(has_text(count, "+1"));
}

// The pill's children fill exactly the length the widget window is given: the first starts and
// the last ends 7 from the pill's ends (padding 6 and border 1), in both orientations.
TEST_F(TilesPill, ThePillsLengthIsTheWidgetSizeForEverySummary) {
  std::vector<kit::Entity<call::Member>> members;
  const char* names[] = {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"};
  // Covers 22 ways of splitting zero to six members between slots and stack, each with four flag
  // states and two orientations: 176 pills compared with the window size.
  for (int n = 0; n <= 6; ++n) {
    if (n > 0) members.push_back(add_member(std::string(names[n - 1]) + ":1", names[n - 1]));
    for (int in_slots = 0; in_slots <= std::min(n, 3); ++in_slots) {
      slots.assign(members.begin(), members.begin() + in_slots);
      for (int flags = 0; flags < 4; ++flags) {
        update_call([&](call::Call& c, auto&) {
          // Both are cleared first because the call is shared by all rounds and would keep the
          // previous round's flags.
          c.recording.reset();
          c.transcript_starting.reset();
          if (flags & 1) c.recording = call::Recording{.name = "Ann"};
          // Assigning nullptr fills the optional with an empty value rather than clearing it, and
          // the summary asks only whether it has one. The transcript thus counts as starting.
          if (flags & 2) c.transcript_starting = nullptr;
        });
        for (bool v : {false, true}) {
          vertical = v;
          const kit::Element p = laid_out_pill();
          // The expected length comes from the same summary the pill was drawn from, through the
          // function that sizes the real window; a piece added to one side only would show up
          // here.
          const float length = call_widget_size(pill_items(summary()), v);
          // Start and end are measured along the pill's long axis, so the same three checks serve
          // both orientations.
          const auto start = [&](const kit::Element& e) {
            return v ? e.bounds().top() : e.bounds().left();
          };
          const auto end = [&](const kit::Element& e) {
            return v ? e.bounds().bottom() : e.bounds().right();
          };
          const kit::Element& first = p.child_elements().front();
          const kit::Element& last = p.child_elements().back();
          SCOPED_TRACE(::testing::Message() << "members " << n << " slots " << in_slots << " flags "
                                            << flags << " vertical " << v);
          EXPECT_FLOAT_EQ(end(p) - start(p), length);
          EXPECT_FLOAT_EQ(start(first) - start(p), 7);
          EXPECT_FLOAT_EQ(end(p) - end(last), 7);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvix_desktop::widget
