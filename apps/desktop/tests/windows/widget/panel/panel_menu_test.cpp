// The widget's panel frame and its menu, people and member card: card heights that match their
// content, the frame's shape and alignment, the menu's rows and what they do, the people tiles
// in and out of follow mode, and the member card's line.
#include <gtest/gtest.h>

#include "apps/desktop/src/windows/widget/panel/panel_frame.h"
#include "apps/desktop/src/windows/widget/panel/panel_texts.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "apps/desktop/tests/windows/widget/widget_render_fixture.h"

namespace orvix_desktop::widget {
namespace {

using call_window::testing::has_text;
using call_window::testing::texts_of;
using Kind = PanelMode::Kind;

// The result is part of `laid_out`, so the tree has to be kept for as long as the card is used.
const kit::Element& card_of(const kit::Element& laid_out) { return *laid_out.find("card"); }

// Ids of the menu rows, top to bottom.
std::vector<std::string> row_ids(const kit::Element& card) {
  std::vector<std::string> ids;
  for (const auto& child : card.child_elements()[0].child_elements()) {
    // Children without an id are skipped, so the list holds the rows that can be addressed by a
    // click, in layout order.
    if (child.element_id()) ids.push_back(child.element_id()->name);
  }
  return ids;
}

class PanelMenu : public testing::WidgetRenderTest {
 protected:
  // The content's laid-out height plus the card's border: what the card's height must be.
  float content_height(const kit::Element& card) {
    // The 2 is a border of 1 above and 1 below.
    return card.child_elements()[0].bounds().size.height + 2;
  }
};

// The two extras add up independently: the offer's two rows bring 77 and the held call's row 43,
// so both together give 200 + 77 + 43 = 320.
TEST_F(PanelMenu, TheMenusRowsAndHeightFollowTheOfferAndTheCallOnHold) {
  struct Case {
    bool offer;
    bool on_hold;
    std::vector<std::string> rows;
    float height;
  };
  const std::vector<Case> cases = {
      {false, false, {"camera", "invite", "window", "home"}, 200},
      {true, false, {"camera", "invite", "window", "home", "record", "transcribe"}, 277},
      {false, true, {"camera", "invite", "window", "home", "leave-waiting"}, 243},
      {true, true,
       {"camera", "invite", "window", "home", "record", "transcribe", "leave-waiting"},
       320},
  };
  for (const Case& c : cases) {
    update_call([&](call::Call& call, auto&) {
      // Recording and transcribing are on offer once the call is connected, not while it is
      // joining.
      call.leg = c.offer ? call::Leg::Connected : call::Leg::Joining;
      call.held_room_name = c.on_hold ? std::optional<std::string>("Design") : std::nullopt;
    });
    SCOPED_TRACE(::testing::Message() << "offer " << c.offer << " on hold " << c.on_hold);
    const PanelMode more{Kind::More, {}};
    // This height is worked out from the summary, apart from layout. It is compared with the
    // laid-out card and with its content, because a mismatch would cut rows off or leave a gap; a
    // new row has to be added to both.
    EXPECT_FLOAT_EQ(panel_card_height(more, summary()), c.height);
    const kit::Element root = laid_out_panel(more);
    const kit::Element& card = card_of(root);
    EXPECT_EQ(row_ids(card), c.rows);
    EXPECT_FLOAT_EQ(card.bounds().size.height, c.height);
    EXPECT_FLOAT_EQ(content_height(card), c.height) << "the rows fill the card exactly";
    EXPECT_FLOAT_EQ(card.bounds().size.width, 216);
  }
  // The last case left a call on hold, so its row can be checked for the room's name.
  EXPECT_TRUE(has_text(laid_out_panel({Kind::More, {}}), "Leave Design"));
}

TEST_F(PanelMenu, TheMenuHeaderNamesTheRoomTheTimeAndTheDataUsage) {
  kit::Element root = laid_out_panel({Kind::More, {}});
  EXPECT_TRUE(has_text(root, "Standup"));
  EXPECT_TRUE(has_text(root, "Your data usage"));
  EXPECT_TRUE(has_text(root, "↑ 1 MB ↓ 2 MB"));
  EXPECT_TRUE(has_text(root, "Off")) << "the camera row's value";
  update_call([](call::Call& c, auto&) {
    // An empty room name falls back to "Call", and a camera that is still starting already reads
    // as on.
    c.room_name.clear();
    c.camera_state = call::CameraState::Starting;
  });
  root = laid_out_panel({Kind::More, {}});
  EXPECT_TRUE(has_text(root, "Call"));
  EXPECT_TRUE(has_text(root, "On"));
}

// Below an hour the text is minutes and seconds; at 3600 it gains the hour and pads the minutes.
// No connection yet gives an empty text, and a negative span counts as zero.
TEST_F(PanelMenu, TheCallTimeCountsFromTheFirstConnection) {
  const call::Instant t0{};
  const std::vector<std::pair<int, std::string>> cases = {
      {7, "0:07"}, {3599, "59:59"}, {3600, "1:00:00"}};
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(call_time_text(t0, t0 + std::chrono::seconds(seconds)), text);
  }
  EXPECT_EQ(call_time_text(std::nullopt, t0), "");
  EXPECT_EQ(call_time_text(t0 + std::chrono::seconds(5), t0), "0:00") << "a clock that went back";
}

// Each of these rows first asks for the panel to close and then sends its command, so the entries
// come in pairs and their order matters. The fixture records the request and keeps showing the
// menu, which lets the next row be clicked without opening it again.
TEST_F(PanelMenu, MenuRowsCloseThePanelBeforeTheirCommand) {
  update_call([](call::Call& c, auto&) { c.held_room_name = "Design"; });
  open_panel = panel = PanelMode{Kind::More, {}};
  open_widget({720, 520});
  click_in_widget("invite");
  click_in_widget("home");
  click_in_widget("leave-waiting");
  EXPECT_EQ(log, (std::vector<std::string>{"panel none", "access room-1", "panel none", "home",
                                           "panel none", "leave held"}));
  log.clear();
  click_in_widget("camera");
  EXPECT_EQ(log, (std::vector<std::string>{"panel none"}));
  // The camera and window rows act on the call itself, so their effect is read from its state and
  // not from `log`.
  EXPECT_NE(read().camera_state, call::CameraState::Off) << "the camera is asked for";
  click_in_widget("window");
  EXPECT_TRUE(read().regular_window);
  log.clear();
  click_in_widget("transcribe");
  // Transcribing swaps the menu for the chooser, with no "panel none" in between.
  EXPECT_EQ(log, (std::vector<std::string>{"panel TranscribeChooser"})) << "stays open";
}

TEST_F(PanelMenu, PeopleRowsAndHeightFollowTheNumberOfOthers) {
  // Four tiles fit in a row, and each further row adds 52 + 8 = 60: five people need two rows
  // (152), nine need three (212). With nobody there the card keeps the height of one row.
  const std::vector<std::pair<int, float>> cases = {{0, 92}, {4, 92}, {5, 152}, {9, 212}};
  // Kept outside the loop because members stay from case to case, so the cases must be in rising
  // order.
  int added = 0;
  for (const auto& [others, height] : cases) {
    while (added < others) {
      add_member("p" + std::to_string(added) + ":1", "Person " + std::to_string(added));
      ++added;
    }
    SCOPED_TRACE(others);
    const PanelMode people{Kind::People, {}};
    EXPECT_FLOAT_EQ(panel_card_height(people, summary()), height);
    const kit::Element root = laid_out_panel(people);
    const kit::Element& card = card_of(root);
    EXPECT_FLOAT_EQ(card.bounds().size.width, 252);
    EXPECT_TRUE(has_text(card, "Muted or quiet · " + std::to_string(others)));
    if (others > 0) {
      // The last tile's bottom is where the card's content ends: rows of 52 with gaps of 8.
      const kit::Element* last = card.find(kit::ElementId("person", others - 1));
      ASSERT_NE(last, nullptr);
      // 10 is the card's padding and 1 its border.
      EXPECT_FLOAT_EQ(last->bounds().bottom() + 10 + 1, card.bounds().bottom())
          << "the rows fill the card down to its padding";
    }
  }
}

// Follow mode is on while bubble_each is off. A tile is then clickable if its member has a camera,
// and dimmed if the bubble is hidden; being away dims a tile as well, a little more.
TEST_F(PanelMenu, InFollowModeOnlyMembersWithCameraAreClickableAndHiddenOnesDimmed) {
  auto ann = add_member("ann:1", "Ann Lee");
  auto bob = add_member("bob:1", "Bob");
  auto cid = add_member("cid:1", "Cid");
  give_camera(ann, call_window::testing::solid_frame(4, 4, 100, 128, 128));
  give_camera(bob, call_window::testing::solid_frame(4, 4, 100, 128, 128));
  hidden.insert("bob:1");
  // Both away and muted, to check that the away badge takes the place of a muted one.
  update_member(cid, [](call::Member& m) {
    m.away = true;
    m.muted = true;
  });
  // Renders afresh at each call, so changes to the host in between show up.
  const auto tiles = [&] {
    return render_capsule_panel(view(), {Kind::People, {}}, summary(), 92, true, app);
  };
  kit::Element root = tiles();
  // These pointers lead into `root` and are no longer valid once it is assigned again, which is
  // why the tiles are looked up anew below.
  const kit::Element* t0 = root.find(kit::ElementId("person", 0));
  const kit::Element* t1 = root.find(kit::ElementId("person", 1));
  const kit::Element* t2 = root.find(kit::ElementId("person", 2));
  EXPECT_TRUE(t0->style().cursor);
  // The opacity sits on the tile's first child, not on the tile.
  EXPECT_FLOAT_EQ(t0->child_elements()[0].style().opacity, 1);
  EXPECT_TRUE(t1->style().cursor);
  EXPECT_FLOAT_EQ(t1->child_elements()[0].style().opacity, 0.5f) << "hidden bubble: dimmed";
  EXPECT_FALSE(t2->style().cursor) << "no camera";
  EXPECT_FLOAT_EQ(t2->child_elements()[0].style().opacity, 0.4f) << "away";
  EXPECT_EQ(t2->child_elements()[0].child_elements().size(), 2u) << "avatar and away badge only";
  EXPECT_TRUE(has_text(*t0, "Ann")) << "the first word";

  host->call.bubble_each = true;  // a bubble each: no follow mode
  root = tiles();
  EXPECT_FALSE(root.find(kit::ElementId("person", 0))->style().cursor);
  EXPECT_FLOAT_EQ(root.find(kit::ElementId("person", 1))->child_elements()[0].style().opacity, 1);

  host->call.bubble_each = false;
  panel = PanelMode{Kind::People, {}};
  open_widget({720, 520});
  click_in_widget(kit::ElementId("person", 0));
  // A click on a person asks for a layout with that member's identity.
  EXPECT_EQ(log, (std::vector<std::string>{"layout ann:1"}));
}

// The cases fix the order of precedence. The local member is just muted or unmuted, even when
// away. For others, being away comes first, then sharing, muted, speaking, the time since they
// were last active, and finally quiet.
TEST_F(PanelMenu, TheMemberCardSaysWhatTheMemberDoes) {
  const call::Instant t0{};
  const auto at = [&](int s) { return t0 + std::chrono::seconds(s); };
  struct Case {
    MemberStatus member;
    int now;
    std::string text;
  };
  // Minutes are rounded down, so 119 seconds is still 1 min, and the switch from seconds comes at
  // 60. Activity at second 5 seen from second 0 counts as 0 s, not as a negative time.
  const std::vector<Case> cases = {
      {{.is_local = true, .muted = true, .away = true}, 0, "muted"},
      {{.is_local = true}, 0, "unmuted"},
      {{.muted = true, .away = true, .sharing = true}, 0, "away, in another call"},
      {{.muted = true, .sharing = true}, 0, "sharing their screen"},
      {{.muted = true, .speaking = true}, 0, "muted"},
      {{.speaking = true, .last_active = t0}, 0, "speaking"},
      {{.last_active = t0}, 59, "active 59 s ago"},
      {{.last_active = t0}, 60, "active 1 min ago"},
      {{.last_active = t0}, 119, "active 1 min ago"},
      {{.last_active = at(5)}, 0, "active 0 s ago"},
      {{}, 0, "quiet"},
  };
  for (const Case& c : cases) EXPECT_EQ(member_status_text(c.member, at(c.now)), c.text) << c.text;

  add_member("ann:1", "Ann Lee");
  // The card learns of the sharing from a screen with the member's identity; there is no frame
  // yet.
  add_screen("ann:1", "Ann Lee", nullptr);
  kit::Element root = laid_out_panel({Kind::MemberCard, "ann:1"});
  EXPECT_EQ(texts_of(card_of(root)),
            (std::vector<std::string>{"Ann Lee", "· sharing their screen"}));
  EXPECT_FLOAT_EQ(card_of(root).style().radii.top_left, 15) << "a pill of height 30";

  // The own member needs the identity the card is asked for, so that the card finds it and says
  // "You" instead of a name.
  update_member(read().me, [](call::Member& m) { m.identity = "me:1"; });
  EXPECT_TRUE(has_text(laid_out_panel({Kind::MemberCard, "me:1"}), "You"));
  EXPECT_TRUE(card_of(laid_out_panel({Kind::MemberCard, "gone:1"}))
                  .child_elements()[0]
                  .child_elements()
                  .empty())
      << "a member who left: an empty card";
}

// The member card is centred and the menu sits at the end. Beside a horizontal widget the wrapper
// is 8 higher than the card, here 30 + 8 = 38; beside a column it sets no height. "x" belongs to
// no member, so the alignment can't depend on finding one.
TEST_F(PanelMenu, TheWrapperAlignsTheCardByKindAndSide) {
  const auto wrapper = [&](const PanelMode& p, bool horizontal) {
    return render_capsule_panel(view(), p, summary(), 30, horizontal, app);
  };
  kit::Element w = wrapper({Kind::MemberCard, "x"}, true);
  EXPECT_EQ(w.style().justify, kit::Justify::Center);
  EXPECT_EQ(w.style().align_items, kit::Align::End);
  EXPECT_FLOAT_EQ(*w.style().height.resolve(0), 38);
  w = wrapper({Kind::More, {}}, true);
  EXPECT_EQ(w.style().justify, kit::Justify::End);
  const kit::Element column = wrapper({Kind::More, {}}, false);
  EXPECT_FALSE(column.style().height.resolve(0).has_value()) << "no height of its own";
  // The menu's corner radius is 16 and not half of the 30 passed in, unlike the pill-shaped cards.
  EXPECT_FLOAT_EQ(card_of(column).style().radii.top_left, 16);
}

}  // namespace
}  // namespace orvix_desktop::widget
