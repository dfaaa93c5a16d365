// The widget's render on a real Call with three others, in the fake window systems: the element
// tree of the pill with its caption, of the tucked tab with its dots, the window moved to a
// drop and resized in place, and the bubble windows opened, placed around the widget, closed
// when no longer wanted, with their sizes kept.
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/src/windows/window_manager/focus_screen_window.h"
#include "apps/desktop/src/windows/window_manager/window_plan.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_window.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/capsule_view.h"
#include "apps/desktop/src/windows/widget/docking/tucked_tab.h"
#include "apps/desktop/tests/support/fake_file_manager.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "apps/desktop/tests/windows/widget/capsule_fixture.h"
#include "core/models/speech_model.h"
#include "core/models/testing/sample_catalogue.h"
#include "platform/kit/text/text_system.h"
#include "platform/linux/window/display_queries.h"

namespace orvix_desktop::widget {
namespace {

using testing::CapsuleFixture;
namespace win = orvix_linux::window;

// Opens the widget over a call with three others and keeps what the tests need: the window id for
// painting, the fake host for pointer input and the entity for state. The constructor connects the
// members first, so the first render already has their faces, and ends with a frame because the
// helpers below read an element tree and a native window.
class CapsuleRenderTest : public CapsuleFixture {
 protected:
  CapsuleRenderTest() {
    connect({"ann:1", "bob:1", "cy:1"});
    // The program's answer to a click on a shared screen's badge, as start-up wires it.
    capsule_hooks(app).program.focus_screen_window = window_manager::focus_screen_window;
    auto opened = open_capsule_window(
        app, window_manager::capsule_options(kit::rect(0, 0, 1920, 1040)), {.call = *call});
    EXPECT_TRUE(opened);
    window_id = opened->id();
    // The newest host belongs to the window just opened, so it must be picked up before another
    // window opens.
    widget_host = system.hosts().back();
    widget = app.window(window_id)->root().entity.downcast<Capsule>();
    frame();
  }
  // Renders the widget's window and runs what the render posted.
  void frame() {
    (void)app.window(window_id)->paint_frame();
    // Work posted by the paint runs here, outside the render, and may move or resize the window or
    // open bubbles. The second paint then draws the state it left behind.
    executor.run_until_idle();
    (void)app.window(window_id)->paint_frame();
    executor.run_until_idle();
  }
  // This and widget_native() dereference without a check, so they need a frame() first; the
  // constructor has run one.
  const kit::Element& root() { return *app.window(window_id)->root_element(); }
  win::NativeId widget_native() { return *app.read(*widget).window; }
  Rect bounds_of(win::NativeId id) { return win::window_logical_bounds(*native, id); }
  // Changes a member by its index in the call, 0 being Ann. notify() tells whatever observes the
  // member, and at() throws for an index out of range.
  void set_member(std::size_t i, const std::function<void(call::Member&)>& fn) {
    app.update(app.read(*call).members.at(i), [&](call::Member& m, kit::Context<call::Member>& cx) {
      fn(m);
      cx.notify();
    });
    executor.run_until_idle();
  }

  // Clicks the element `id` of the widget's window, as the pointer would.
  // The fake host learns the size the widget gave its native window first, as a window system
  // would tell it.
  void click(const kit::ElementId& id) {
    // The first frame lets the widget size its native window, the host then learns that size, and
    // the second frame lays the elements out in it. The target is looked up only after that, so
    // its centre is where the click has to land.
    frame();
    const Rect b = bounds_of(widget_native());
    widget_host->resize({static_cast<float>(b.w), static_cast<float>(b.h)});
    frame();
    const kit::Element* target = root().find(id);
    // A fatal failure returns from this helper only; the calling test goes on with its next line.
    ASSERT_NE(target, nullptr) << id.name;
    widget_host->click(target->bounds().center());
    executor.run_until_idle();
  }

  kit::WindowId window_id = 0;
  // Borrowed, not owned: the host lives with the window it was opened for.
  kit::testing::FakeWindowHost* widget_host = nullptr;
  std::optional<kit::Entity<Capsule>> widget;
};

TEST_F(CapsuleRenderTest, PillWindowIsTheBodyAndMovesToADrop) {
  const Capsule& c = app.read(*widget);
  ASSERT_TRUE(c.window);
  const float length = c.sent_layout.width;
  EXPECT_EQ(c.sent_layout.height, 52);
  EXPECT_EQ(bounds_of(widget_native()).w, length);
  EXPECT_EQ(bounds_of(widget_native()).h, 52);
  ASSERT_NE(root().find(kit::ElementId("capsule")), nullptr);

  // A drop at the right edge: a column whose anchor is the drop's corner.
  app.update(*widget, [](Capsule& w, kit::Context<Capsule>& cx) {
    // Sets by hand what a drop leaves: the orientation, the resting place and a pending move to
    // it, which the next render carries out.
    w.column = true;
    w.free_position = {1912, 300};
    w.pending_move = w.free_position;
    cx.notify();
  });
  frame();
  const Rect column = bounds_of(widget_native());
  EXPECT_EQ(column.w, 52);
  // The anchor is the right edge, so a column 52 wide starts at x 1860.
  EXPECT_EQ(column.x + column.w, 1912);
  EXPECT_EQ(column.y, 300);
  EXPECT_FALSE(app.read(*widget).anchor_known) << "the move's first step clears it";
  // Rendering again sends nothing.
  const int moves = native->set_bounds_calls;
  frame();
  EXPECT_EQ(native->set_bounds_calls, moves);
}

TEST_F(CapsuleRenderTest, CaptionGoesAboveThePillNearTheBottom) {
  app.update(*call, [](call::Call& c, kit::Context<call::Call>& cx) {
    // A transcriber with no words yet is enough to show the caption with its waiting text.
    c.transcriber = call::Transcriber{.identity = "ann:1", .name = "Ann Lee"};
    cx.notify();
  });
  // Taken before the frame that adds the caption, to compare with the bottom afterwards.
  const double bottom = bounds_of(widget_native()).y;
  frame();
  const Capsule& c = app.read(*widget);
  EXPECT_TRUE(c.extras_above);
  EXPECT_EQ(c.sent_layout.height, 52 + 38);
  EXPECT_EQ(c.sent_layout.offset_y, 90);
  const kit::Element* caption = root().find(kit::ElementId("caption"));
  ASSERT_NE(caption, nullptr);
  ASSERT_EQ(caption->child_elements().size(), 1u);
  EXPECT_EQ(caption->child_elements()[0].text(), "Listening\u2026");
  // The window grew upward: its bottom (the anchor) stayed.
  const Rect b = bounds_of(widget_native());
  EXPECT_EQ(b.h, 90);
  EXPECT_EQ(b.y, bottom);
}

TEST_F(CapsuleRenderTest, TuckedTabShowsADotPerFaceRoundedAwayFromTheEdge) {
  set_member(0, [](call::Member& m) { m.speaking = true; });
  // No notify() here; the widget's own update below sends one.
  app.update(app.read(*call).me,
             [](call::Member& m, kit::Context<call::Member>&) { m.muted = true; });
  app.update(*widget, [](Capsule& w, kit::Context<Capsule>& cx) {
    w.tucked_edge = shell::Edge::Top;
    // This y puts a pill 52 high against the top of the work area: 1028 + 52 = 1080.
    w.free_position = {1000, 1028};
    w.pending_move = w.free_position;
    cx.notify();
  });
  frame();
  const Rect tab = bounds_of(widget_native());
  EXPECT_EQ(tab.h, 18);
  // Three others and the user make four dots: 4 x 15 + 14 = 74.
  EXPECT_EQ(tab.w, 4 * 15 + 14);
  EXPECT_EQ(tab.y + tab.h, 1080) << "against the top of the work area";
  const kit::Element* t = root().find(kit::ElementId("tab"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->style().direction, kit::FlexDirection::Row);
  // The corners on the screen edge stay square; the other two get 9, half the tab's 18.
  EXPECT_EQ(t->style().radii, (kit::Corners{0, 0, 9, 9}));
  ASSERT_EQ(t->child_elements().size(), 4u);
  std::vector<kit::Color> dots;
  for (const auto& d : t->child_elements()) dots.push_back(d.style().background->color);
  // Green is Ann speaking and red is the muted user, so there is one of each among the four.
  EXPECT_EQ(std::count(dots.begin(), dots.end(), kit::rgb(0x3FD07A)), 1);
  EXPECT_EQ(std::count(dots.begin(), dots.end(), kit::rgb(0xE5484D)), 1);
  EXPECT_EQ(dots.back(), kit::rgb(0xE5484D)) << "the user's own face is last";
}

TEST_F(CapsuleRenderTest, BubblesOpenRideAndCloseWithTheirSizesKept) {
  // A bubble each; Ann's camera is on: her bubble opens after the render, above the pill.
  host->call.bubble_each = true;
  set_member(0, [](call::Member& m) { m.camera.emplace(); });
  frame();
  // A further frame, since the bubble opens after the render that wants it; bubbles_opening is
  // empty once that is done.
  frame();
  const BubbleKey ann = BubbleKey::member("ann:1");
  const Capsule& c = app.read(*widget);
  ASSERT_TRUE(c.open_bubbles.contains(ann));
  EXPECT_TRUE(c.bubbles_opening.empty());
  EXPECT_EQ(c.bubble_sizes.at(ann), (BubbleSize{112, true}));
  const win::NativeId bubble = *c.open_bubbles.at(ann).native;
  const Rect body = bounds_of(widget_native());
  const Rect b = bounds_of(bubble);
  EXPECT_EQ(b.w, 112);
  EXPECT_EQ(b.h, 112);
  EXPECT_EQ(b.x + b.w, body.x + body.w) << "the row ends at the anchor";
  EXPECT_EQ(b.y, body.y + 52 + 8);
  EXPECT_TRUE(native->window(bubble).visible);
  ASSERT_TRUE(native->window(bubble).region) << "a circle";
  // The link is what makes the bubble ride along: the widget's window leads and the bubble's
  // follows.
  const auto& links = win::window_layer(app)->placer().links();
  EXPECT_TRUE(std::ranges::any_of(
      links, [&](const auto& l) { return l.follower == bubble && l.leader == widget_native(); }));

  // Hiding her bubble closes its window; the size stays, docked.
  app.update(*widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    // An undocked 230 differs from the first size in both fields, so the check after closing can
    // tell the kept size from the flag that goes back to docked.
    w.bubble_sizes.at(ann) = {230, false};
    w.members.hidden_bubbles.insert("ann:1");
    cx.notify();
  });
  frame();
  EXPECT_FALSE(app.read(*widget).open_bubbles.contains(ann));
  // Accepts a window that is destroyed or merely hidden; && keeps window() from being asked about
  // an id that no longer exists.
  EXPECT_FALSE(native->exists(bubble) && native->window(bubble).visible);
  EXPECT_EQ(app.read(*widget).bubble_sizes.at(ann), (BubbleSize{230, true}));
}

// An empty view, since these windows only have to be brought forward.
struct Pane {
  kit::Element render(kit::Window&, kit::Context<Pane>&) { return kit::div(); }
};

TEST_F(CapsuleRenderTest, EachOfTwoSharedScreensOfOnePersonHasABadgeThatBringsItsOwnWindowForward) {
  for (const char* track : {"TR_left", "TR_right"}) {
    // Both shares carry the same identity, so the track key alone tells them apart.
    engine->send(orvix_core::call::event::VideoStarted{
        .identity = "bob:1", .track_key = track, .track = nullptr, .screen = true});
  }
  executor.run_until_idle();
  std::vector<kit::testing::FakeWindowHost*> panes;
  std::map<call::ScreenKey, kit::AnyWindowHandle> windows;
  for (const char* track : {"TR_left", "TR_right"}) {
    auto opened = app.open_window<Pane>(
        {.size = {200, 100}}, [](kit::Window&, kit::App& a) { return a.insert(Pane{}); });
    ASSERT_TRUE(opened);
    windows.emplace(call::ScreenKey{"bob:1", track}, opened->any());
    // Taken right after each opening, so panes[0] is TR_left and panes[1] is TR_right.
    panes.push_back(system.hosts().back());
  }
  app.update(*call, [&](call::Call& c, kit::Context<call::Call>& cx) {
    // The call must know which window shows which screen before a badge is clicked.
    c.windows = window_manager::CallWindows{.screen_windows = windows};
    cx.notify();
  });

  // The badge's id joins identity and track. Clicking both badges in turn matters because a lookup
  // by person alone would give the same window twice.
  click("share-bob:1/TR_right");
  EXPECT_TRUE(panes[1]->active);
  EXPECT_FALSE(panes[0]->active);
  click("share-bob:1/TR_left");
  EXPECT_TRUE(panes[0]->active);
}

TEST_F(CapsuleRenderTest, ShowInFolderOnTheSavedRecordingsCardAsksTheFileManager) {
  desktop_test::FakeFileManager manager;
  if (!manager.registered()) GTEST_SKIP() << "no D-Bus session bus";
  // The process id keeps runs at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvix-reveal-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The space makes the encoding count: the file manager must be given call%20one.m4a at the end
  // of a file URL.
  const std::filesystem::path file = dir / "call one.m4a";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // event names it.
  std::ofstream(file) << "m4a";

  engine->send(orvix_core::call::event::RecordingSaved{{.path = file.string(), .seconds = 3}});
  executor.run_until_idle();
  click("show-file");
  // A failed EXPECT does not return, so the folder is still removed below.
  EXPECT_EQ(manager.wait_for_items(),
            QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string()))
                            .toString(QUrl::FullyEncoded)});
  std::filesystem::remove_all(dir);
}

// A call with one other person: the pill is short, and the chooser of where to transcribe that
// the widget's transcribe control opens has a card no wider. Its heading, either of the two it
// can say, is set whole in as many lines as it needs, inside the card.
class CapsuleOfTwoTest : public CapsuleFixture {
 protected:
  // Paints nothing, unlike the fixture with three others; a test sets its state first and must
  // then call frame() before it reads elements.
  CapsuleOfTwoTest() {
    connect({"ann:1"});
    auto opened = open_capsule_window(
        app, window_manager::capsule_options(kit::rect(0, 0, 1920, 1040)), {.call = *call});
    EXPECT_TRUE(opened);
    window_id = opened->id();
    widget = app.window(window_id)->root().entity.downcast<Capsule>();
  }
  kit::Window& window() { return *app.window(window_id); }
  void frame() {
    for (int i = 0; i < 2; ++i) {
      (void)window().paint_frame();
      executor.run_until_idle();
    }
  }

  kit::WindowId window_id = 0;
  std::optional<kit::Entity<Capsule>> widget;
};

TEST_F(CapsuleOfTwoTest, TheTranscribeChoosersHeadingWrapsWholeOnItsCard) {
  app.update(*widget, [](Capsule& c, kit::Context<Capsule>& cx) {
    // Opens the chooser through the widget's state, without moving a pointer.
    c.hovered_control = HoveredControl{.kind = HoveredControl::Kind::TranscribeMenu};
    cx.notify();
  });
  // false must come first, as the model given to Ann in the second pass is not taken back.
  for (const bool ann_can_transcribe : {false, true}) {
    SCOPED_TRACE(ann_can_transcribe ? "Ann can transcribe" : "only this computer");
    if (ann_can_transcribe) {
      app.update(app.read(*call).members.at(0),
                 [](call::Member& m, kit::Context<call::Member>& cx) {
                   m.transcribe_model = orvix_core::models::model_by_id(
                       orvix_core::models::sample_catalogue(), "parakeet-tdt-0.6b-v3");
                   cx.notify();
                 });
    }
    frame();
    const kit::Element* root = window().root_element();
    ASSERT_NE(root, nullptr);
    const kit::Element* card = root->find("card");
    ASSERT_NE(card, nullptr) << "no chooser";
    const kit::Element* heading =
        ::orvix_desktop::testing::find_element(*card, [](const kit::Element& e) {
          // Both headings end with this sentence, so one search finds either.
          return e.kind() == kit::Element::Kind::Text && e.text().ends_with("Everyone sees it.");
        });
    ASSERT_NE(heading, nullptr);
    // Wraps the text again with the style and width the layout gave the heading, so that each line
    // can be looked at by itself.
    const auto lines = window().text_system().lines(heading->text(), heading->layout.text,
                                                    heading->layout.content.size.width);
    std::string whole;
    for (const auto& line : lines) {
      const std::string text = line.text.toStdString();
      EXPECT_FALSE(text.ends_with("\u2026")) << "cut: " << text;
      whole += text;
    }
    // Wrapping may drop or keep the space at a break, so both sides are compared without spaces; a
    // missing word would still show.
    EXPECT_EQ(QString::fromStdString(whole).simplified().remove(' ').toStdString(),
              QString::fromStdString(heading->text()).remove(' ').toStdString());
    // Every line lies inside the card, which clips what is beyond it.
    const float bottom = heading->bounds().top() +
                         heading->layout.text.line_height_px() * static_cast<float>(lines.size());
    // Half a pixel is allowed for fractions in the layout.
    EXPECT_LE(bottom, card->bounds().bottom() + 0.5f) << lines.size() << " lines";
    EXPECT_GE(heading->bounds().left() + 0.5f, card->bounds().left());
    EXPECT_LE(heading->bounds().right(), card->bounds().right() + 0.5f);
  }
}

}  // namespace
}  // namespace orvix_desktop::widget
