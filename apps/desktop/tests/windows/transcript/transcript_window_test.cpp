// The transcript window on a fake call engine and the fake window system: the lines as bubbles
// with a label where a speaker's run starts, the empty text, the menu for each transcriber and
// what its buttons do, and the text that "Copy transcript" puts on the clipboard.

#include "apps/desktop/src/windows/transcript/transcript_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/transcript_line.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/test_screens.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "platform/kit/testing/fake_clipboard.h"
#include "platform/kit/layout/layout.h"
#include "platform/kit/text/text_system.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/testing/offscreen_app.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/testing/fake_native_windows.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::transcript {
namespace {

namespace ev = orvix_core::call::event;
namespace win = orvix_linux::window;
using transcript::SpokenLine;
using transcript::Transcript;
using transcript::TranscriptEntry;

// The first tests work on plain Transcript values and on the functions that turn them into labels,
// rows and copied text, with no window at all. The fixture's tests open the real view on a fake
// call: engine events, update_call and add_line change the state, settle carries the change
// through, and elements are then looked up by id in a new frame and clicked through the fake host.
// Results are read from the engine's log, the clipboard, the view's fields and the fake native
// window. Entries built by the helpers have all their times at zero, so outside a started call
// they are labelled 0:00.
TranscriptEntry said(std::string speaker, std::string name, std::string text, bool own = false,
                     bool done = true) {
  return {.key_ms = 0,
          .line = SpokenLine{.key = text,
                             .speaker = std::move(speaker),
                             .name = std::move(name),
                             .text = std::move(text),
                             .at_ms = 0,
                             .own = own,
                             .done = done,
                             .revisable = false},
          .event = std::nullopt};
}

// An entry carries either a line or an event; leaving `line` empty is what makes this one an event
// that breaks a speaker's run and is skipped when copying.
TranscriptEntry joined(std::string who) {
  return {.key_ms = 0,
          .line = std::nullopt,
          .event = orvix_core::store::CallEvent{
              .at = 0, .who = std::move(who), .what = orvix_core::store::CallEventKind::Joined}};
}

// The element that holds the text `said` as its own child: a line's bubble.
const kit::Element* bubble_of(const kit::Element& root, const std::string& said) {
  // Returns the parent of the text, or null when nothing matches. The pointer leads into `root`,
  // so it must not be used after that tree is gone.
  return testing::find_element(root, [&](const kit::Element& e) {
    for (const kit::Element& c : e.child_elements()) {
      if (c.kind() == kit::Element::Kind::Text && c.text() == said) return true;
    }
    return false;
  });
}

TEST(TranscriptItems, LabelOpensEachRunOfOneSpeaker) {
  Transcript t;
  t.own_name = "Me Myself";
  // The order makes the cases: two lines of one speaker in a row, an event, the same speaker
  // again, two own lines with the second unfinished, and a speaker without a name.
  t.entries = {said("ann:1", "Ann Lee", "one"),
               said("ann:1", "Ann Lee", "two"),
               joined("Bob Stone"),
               said("ann:1", "Ann Lee", "three"),
               said("me:1", "Me", "mine", true),
               said("me:1", "Me", "more", true, false),
               said("bob:1", "", "nameless")};
  struct Row {
    std::size_t index;
    std::optional<std::string> label;
  };
  // Indexes count events too, so the joined event is entry 2 and has no row here, and Ann's next
  // line is entry 3. Her label takes just the first word of "Ann Lee".
  const std::vector<Row> rows = {
      {0, "Ann \u00B7 0:00"},
      {1, std::nullopt},       // same speaker: no label
      {3, "Ann \u00B7 0:00"},  // after an event
      {4, "0:00"},             // own lines carry only the time
      {5, std::nullopt},
      {6, " \u00B7 0:00"},  // a name without a word is used unchanged
  };
  for (const Row& row : rows) {
    EXPECT_EQ(call::transcript_line_label(t, row.index), row.label) << row.index;
  }
  // A labelled line stands apart from the run above it; the next lines stack closely.
  EXPECT_EQ(ui::render_transcript_row(call::transcript_row(t, 0)).style().padding.top,
            kit::Length::px(10));
  EXPECT_EQ(ui::render_transcript_row(call::transcript_row(t, 1)).style().padding.top,
            kit::Length::px(3));
  // Interim lines are fainter; own lines are blue.
  const kit::Element interim = ui::render_transcript_line("x", true, true, std::nullopt);
  // The reference leads into `interim`, which is why that tree is kept in a variable.
  const kit::Element& bubble = *bubble_of(interim, "x");
  // The first flag passed above marks an own line, the second an unfinished one. With both set,
  // one bubble shows the faint text and the own colour together; the next check clears both flags
  // to get the normal text colour.
  EXPECT_EQ(bubble.style().text.color, ui::palette::kTextMuted);
  EXPECT_EQ(bubble.style().background->color, ui::palette::hex(0x4F8CFF, 0.28f));
  // The rendered tree is a temporary here, which is enough because it lives until the end of the
  // full expression that reads the colour.
  EXPECT_EQ(bubble_of(ui::render_transcript_line("x", false, false, std::nullopt), "x")
                ->style()
                .text.color,
            ui::palette::kText);
  // 99 lies beyond the seven entries: the row must come out without texts instead of reading past
  // the end.
  EXPECT_EQ(testing::texts_of(ui::render_transcript_row(call::transcript_row(t, 99))),
            std::vector<std::string>{});
}

// A said line longer than its bubble's widest wraps inside the bubble, one's own on the right
// and the others' on the left, at the widths of the side panel, the transcript window and a past
// call's page: every line of the text lies inside the bubble's padding.
TEST(TranscriptItems, ALongLineWrapsInsideItsBubble) {
  // Qt needs its application object before fonts can be used, so this goes ahead of the text
  // system.
  desktop_test::ensure_qt_app();
  kit::TextSystem text_system;
  const std::string said =
      "So the plan is that we ship the new sign-in on Monday, then watch the numbers for a "
      "week before anyone touches the onboarding again";
  for (const bool mine : {true, false}) {
    for (const float width : {252.f, 320.f, 640.f}) {
      SCOPED_TRACE(::testing::Message() << (mine ? "own" : "another's") << " line at " << width);
      kit::Element root = kit::div().w(width).flex_col().child(
          ui::render_transcript_line(said, mine, false, std::string("0:12")));
      // The width is the one under test, while 2000 leaves ample height, so the wrapped lines are
      // not squeezed from below.
      kit::layout_tree(root, {width, 2000}, text_system, kit::TextStyle{});
      const kit::Element* bubble = bubble_of(root, said);
      ASSERT_NE(bubble, nullptr);
      const kit::Element& line = bubble->child_elements().at(0);
      const kit::Rect box = bubble->bounds();
      const kit::Rect inside = bubble->layout.content;
      // Breaks the text again with the style and width the layout settled on, which gives the
      // number of lines and the width of each for the checks below.
      const auto lines = text_system.lines(said, line.layout.text, line.layout.content.size.width);
      ASSERT_GT(lines.size(), 1u) << "the fixture's line does not wrap";
      // A bubble takes at most 86 percent of the row: 216.72 px of 252. The half pixel here and
      // below allows for rounding.
      EXPECT_LE(box.size.width, width * 0.86f + 0.5f);
      EXPECT_LE(inside.left(), line.bounds().left());
      EXPECT_GE(inside.right() + 0.5f, line.bounds().right());
      // The height is checked from the line count, not from the text element's own bounds: three
      // lines need 3 × 18 = 54 px below the top of the text, and the padding must start after
      // them.
      EXPECT_GE(inside.bottom() + 0.5f,
                line.bounds().top() + 18.f * static_cast<float>(lines.size()))
          << lines.size() << " lines of 18 px in a bubble of " << box.size.height;
      for (const auto& l : lines) {
        EXPECT_LE(l.width, inside.size.width + 0.5f) << l.text.toStdString();
      }
      // The side is checked by the outer edge: an own bubble ends at the row's full width,
      // another's begins at 0.
      if (mine) {
        EXPECT_FLOAT_EQ(box.right(), width) << "one's own line is on the right";
      } else {
        EXPECT_FLOAT_EQ(box.left(), 0) << "another's line is on the left";
      }
    }
  }
}

TEST(TranscriptItems, CopyHasEverySaidLineAndNoEvents) {
  Transcript t;
  t.own_name = "Me Myself";
  // With no entries the text is empty, without a header or a newline.
  EXPECT_EQ(call::transcript_copy_text(t), "");
  t.entries = {joined("Ann Lee"), said("ann:1", "Ann Lee", "hello"),
               said("me:1", "Me", "hi there", true, false)};
  // The own line is copied under the transcript's own_name, "Me Myself", not under the "Me" stored
  // in the entry. An unfinished line is copied too, and the newline stands between lines, not
  // after the last.
  EXPECT_EQ(call::transcript_copy_text(t), "[0:00] Ann Lee: hello\n[0:00] Me Myself: hi there");
}

// Every test starts from the same scene: a connected call with this user as me:1, two other
// members of whom Ann alone has announced that she can transcribe, nobody transcribing yet, and
// the transcript window open at 340 by 440.
class TranscriptWindowTest : public ::testing::Test {
 protected:
  TranscriptWindowTest() {
    kit::testing::ensure_offscreen_app();
    kit::Display screen = desktop_test::main_display();
    screen.work_area = screen.bounds;  // no panel
    desktop_test::set_screens(system, *native, {screen});
    // The layer is installed before the window opens, so that moving and resizing go to the fake
    // native windows, where the tests can count and measure them.
    win::install_window_layer(app, native);
    auto [started, started_engine] = call::testing::start_fake_call(app, executor, host);
    call = started;
    engine = started_engine;
    settle();
    // The order follows a real call: connecting gives this user's identity, then the members
    // appear, and a member's ability to transcribe is announced once that member is known.
    send(ev::Connected{"room-1", "me:1", {}});
    send(ev::MemberJoined{"ann:1", "Ann Lee"});
    send(ev::MemberJoined{"bob:1", "Bob Stone"});
    send(ev::MemberCanTranscribe{"ann:1", "parakeet-tdt-0.6b-v3"});
    // Opening goes through the call's window views, so the transcript view has to be registered
    // there first.
    register_transcript_window_view(app);
    auto opened = call::call_window_views(app).transcript(
        app, kit::WindowOptions{.title = "Transcript", .size = {340, 440}},
        {.call = *call, .size = {340, 440}});
    EXPECT_TRUE(opened);
    window_id = opened->id();
    settle();
    // Drops what the setup caused, so that a test finds in the log just the commands its own
    // clicks produced.
    engine->log.clear();
    // A native window where the fake window system put it, so that the window layer places it.
    kit::testing::FakeWindowHost& h = fake();
    const auto x = static_cast<std::int32_t>(h.origin.x);
    const auto y = static_cast<std::int32_t>(h.origin.y);
    // The rectangle is left, top, right, bottom, so the size is added to the origin. A 340 by 440
    // window at (x, y) ends at (x + 340, y + 440).
    h.native = native->add_window({x, y, x + static_cast<std::int32_t>(h.size.width),
                                   y + static_cast<std::int32_t>(h.size.height)});
    native_id = static_cast<win::NativeId>(h.native);
  }

  // Tasks run first, then the effects they caused, then the native timers; the last pass runs what
  // the effects and timers queued. Leaving out a stage could let a test read the state before the
  // change has arrived.
  void settle() {
    executor.run_until_idle();
    app.flush_effects();
    native->run_timers();
    executor.run_until_idle();
  }
  // Matches the host by the address of the window it serves. If none fits, the test is marked
  // failed, and the first host is returned only because a reference has to be.
  kit::testing::FakeWindowHost& fake() {
    for (auto* h : system.hosts()) {
      if (&h->delegate == &window()) return *h;
    }
    ADD_FAILURE() << "no host";
    return *system.hosts().front();
  }
  const TranscriptWindow& view() {
    return app.read(*window().root().entity.downcast<TranscriptWindow>());
  }
  win::PixelRect client() { return native->window(native_id).client; }
  void send(call::EngineEvent event) {
    engine->send(std::move(event));
    settle();
  }
  // `fn` changes plain fields of the call, which by itself tells nobody; notify is what makes the
  // window draw again.
  template <class F>
  void update_call(F&& fn) {
    app.update(*call, [&](call::Call& c, kit::Context<call::Call>& cx) {
      fn(c);
      cx.notify();
    });
    settle();
  }
  // insert chooses the place by the entry's key and returns it, and the emitted change reports one
  // item added there and none removed. The window's list needs that exact place to keep its scroll
  // position.
  void add_line(TranscriptEntry entry) {
    app.update(app.read(*call).transcript, [&](Transcript& t, kit::Context<Transcript>& cx) {
      const std::size_t at = t.insert(std::move(entry));
      cx.emit(transcript::TranscriptChange{.start = at, .removed = 0, .count = 1});
      cx.notify();
    });
    settle();
  }
  kit::Window& window() { return *app.window(window_id); }
  // A new frame is prepared first, so the result reflects the latest state. Treat the pointer as
  // good only until the next frame is prepared, which the next find does.
  const kit::Element* find(const kit::ElementId& id) {
    window().prepare_frame();
    return window().root_element()->find(id);
  }
  // A missing element gives an empty list, just as one without texts would, so tests about
  // presence compare find with null.
  std::vector<std::string> texts(const kit::ElementId& id) {
    const kit::Element* e = find(id);
    return e != nullptr ? testing::texts_of(*e) : std::vector<std::string>{};
  }
  // The click lands on the centre of the element as laid out in the new frame. A failed ASSERT
  // leaves this helper only; the test that called it goes on.
  void press(const kit::ElementId& id) {
    const kit::Element* target = find(id);
    ASSERT_NE(target, nullptr) << id.name;
    fake().click(target->bounds().center());
    settle();
  }
  bool menu_open() {
    kit::Entity<TranscriptWindow> view = *window().root().entity.downcast<TranscriptWindow>();
    return app.read(view).menu_open;
  }

  // The app refers to the executor, window system and clipboard, so they are declared before it
  // and destroyed after it.
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::testing::FakeClipboard clipboard;
  kit::App app{{.executor = executor, .window_system = &system, .clipboard = &clipboard}};
  std::shared_ptr<call::testing::FakeCallHost> host =
      std::make_shared<call::testing::FakeCallHost>(executor);
  call::testing::FakeCallEngine* engine = nullptr;
  std::optional<kit::Entity<call::Call>> call;
  kit::WindowId window_id{};
  std::shared_ptr<win::testing::FakeNativeWindows> native =
      std::make_shared<win::testing::FakeNativeWindows>();
  win::NativeId native_id = 0;
};

TEST_F(TranscriptWindowTest, EmptyTextFollowsTheTranscriberUntilALineIsSaid) {
  EXPECT_EQ(texts("transcript-empty"),
            std::vector<std::string>{"No transcript. Start one with Transcribe."});
  EXPECT_EQ(texts("transcript-status"), std::vector<std::string>{"Stopped"});
  // Sets the field directly, without an engine event, since the test is about how the window reads
  // it. The text below uses the first word of "Ann Lee".
  update_call([](call::Call& c) {
    c.transcriber = call::Transcriber{.identity = "ann:1", .name = "Ann Lee", .model = nullptr};
  });
  EXPECT_EQ(texts("transcript-empty"),
            std::vector<std::string>{
                "Ann's computer transcribes this call. Their transcript will show up here."});
  EXPECT_NE(texts("transcript-status"), std::vector<std::string>{"Stopped"});
  // An event alone keeps the empty text; a said line ends it.
  add_line(joined("Bob Stone"));
  EXPECT_NE(find("transcript-empty"), nullptr);
  add_line(said("ann:1", "Ann Lee", "good morning"));
  EXPECT_EQ(find("transcript-empty"), nullptr);
  const auto shown = texts("transcript-window");
  EXPECT_NE(std::ranges::find(shown, "good morning"), shown.end());
}

TEST_F(TranscriptWindowTest, MenuForEachTranscriberAndWhatItsButtonsDo) {
  struct Case {
    const char* name;
    std::optional<call::Transcriber> transcriber;
    std::vector<const char*> buttons;  // in order; hand-over buttons by their label
  };
  // Handing over is offered only while this computer transcribes, and only Ann is listed, because
  // the setup announced no such ability for Bob. Each list is compared in full and in order.
  const std::vector<Case> cases = {
      {"nobody", std::nullopt, {"Copy transcript"}},
      {"another member",
       call::Transcriber{.identity = "ann:1", .name = "Ann Lee"},
       {"Copy transcript", "Stop for everyone"}},
      {"this computer, only Ann can take over",
       call::Transcriber{.identity = "me:1", .name = "Me Myself", .is_local = true},
       {"Copy transcript", "Hand over to Ann", "Stop for everyone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    update_call([&](call::Call& call) { call.transcriber = c.transcriber; });
    press("transcript-menu");
    ASSERT_TRUE(menu_open());
    std::vector<std::string> expected(c.buttons.begin(), c.buttons.end());
    EXPECT_EQ(texts("transcript-menu-list"), expected);
    // A second press on the same button closes the menu again, so the next case also starts with
    // it closed.
    press("transcript-menu");
    EXPECT_FALSE(menu_open());
  }

  // This computer transcribes: hand over to Ann, then stop.
  press("transcript-menu");
  // The last case left this computer as the transcriber, so the hand-over button exists; index 0
  // is the first member offered, Ann.
  press(kit::ElementId("hand-over", 0));
  EXPECT_FALSE(menu_open());
  EXPECT_EQ(engine->log, std::vector<std::string>{"add_asked_member ann:1 true"});
  // Cleared so that the check after stopping sees that one command alone.
  engine->log.clear();
  press("transcript-menu");
  press("stop-transcript");
  EXPECT_FALSE(menu_open());
  EXPECT_EQ(engine->log, std::vector<std::string>{"stop_transcript"});
}

TEST_F(TranscriptWindowTest, CopyAndClose) {
  add_line(said("ann:1", "Ann Lee", "hello"));
  press("transcript-menu");
  press("copy-transcript");
  // The call has started, so the time is a clock time.
  ASSERT_TRUE(clipboard.text);
  EXPECT_TRUE(std::regex_match(*clipboard.text, std::regex(R"(\[\d\d:\d\d\] Ann Lee: hello)")))
      << *clipboard.text;
  EXPECT_FALSE(menu_open());

  // The fixture opened the window directly, so the flag is set by hand here; otherwise the check
  // after closing would pass without any change.
  update_call([](call::Call& c) { c.transcript_shown = true; });
  press("transcript-close");
  EXPECT_FALSE(app.read(*call).transcript_shown);
  EXPECT_TRUE(engine->log.empty()) << "closing the window leaves the transcript running";
}

TEST_F(TranscriptWindowTest, ALateLineAboveKeepsTheListWhereItWas) {
  for (int i = 0; i < 12; ++i) {
    TranscriptEntry entry = said("ann:1", "Ann Lee", "line " + std::to_string(i));
    // Keys from 1000 to 1011 keep the twelve lines in the order they are added and leave room for
    // an earlier one.
    entry.key_ms = 1000 + static_cast<std::uint64_t>(i);
    add_line(std::move(entry));
  }
  // A copy of the list state still follows the window's list: the count read through it below
  // grows when a line is added.
  kit::ListState list = view().list;
  list.scroll_to({.item = 5, .offset = 0});
  const std::size_t before = list.item_count();
  // Key 0 sorts before 1000, so the line goes in at index 0 and pushes the item at the top of the
  // view from 5 to 6. A position left at 5 would make the list jump by a line.
  add_line(said("bob:1", "Bob Stone", "said before all of them"));  // key 0: the first item
  EXPECT_EQ(list.item_count(), before + 1);
  EXPECT_EQ(list.position().item, 6u) << "the list still shows the line it showed";
}

TEST_F(TranscriptWindowTest, TheKnobShowsWhileHoveredAndResizesFromTheTopLeftWithinLimits) {
  add_line(said("ann:1", "Ann Lee", "a line in the list under the knob"));
  EXPECT_EQ(find("resize-knob"), nullptr);
  fake().mouse(kit::MouseEvent::Kind::Move, {200, 200});
  settle();
  EXPECT_TRUE(view().hovered);
  const kit::Element* knob = find("resize-knob");
  ASSERT_NE(knob, nullptr);
  // The knob is 28 px square: 340 - 28 = 312 and 440 - 28 = 412.
  EXPECT_EQ(knob->bounds(), kit::rect(312, 412, 28, 28)) << "in the bottom-right corner";
  fake().mouse(kit::MouseEvent::Kind::Exit, {});
  settle();
  EXPECT_FALSE(view().hovered);
  EXPECT_EQ(find("resize-knob"), nullptr);

  // The pointer moves over the knob first, because the knob is drawn only while the window is
  // hovered.
  fake().mouse(kit::MouseEvent::Kind::Move, {320, 420});
  settle();
  const win::PixelRect before = client();
  native->button_down = true;
  // (326, 426) is the knob's centre, 14 px from each edge of the corner. The drag keeps that
  // distance.
  fake().mouse(kit::MouseEvent::Kind::Down, {326, 426});
  settle();
  EXPECT_TRUE(view().resizing);
  EXPECT_EQ(native->move_loops, 0) << "a press on the knob does not move the window";

  struct Step {
    kit::Point pointer;
    kit::Size size;
  };
  // Each size is the pointer plus 14, then held within the limits: 386 + 14 = 400 and 486 + 14 =
  // 500; 86 + 14 = 100 is raised to 260 and 220; 2014 is cut to 900 and 1200. In the last step 114
  // becomes 260 while 314 stands.
  const Step steps[] = {
      {{386, 486}, {400, 500}},        // the pointer stays half a knob inside the corner
      {{386.2f, 486.3f}, {400, 500}},  // under half a pixel: the window is not placed again
      {{86, 86}, {260, 220}},          // the smallest
      {{2000, 2000}, {900, 1200}},     // the largest
      {{100, 300}, {260, 314}},        // each side on its own
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.pointer.x << "," << s.pointer.y);
    // Counted before the move, so the small step can show that the native window was not placed
    // again.
    const int placements = native->set_bounds_calls;
    fake().mouse(kit::MouseEvent::Kind::Move, s.pointer);
    settle();
    EXPECT_EQ(view().size, s.size);
    EXPECT_EQ(client().left, before.left) << "the top-left corner stays";
    EXPECT_EQ(client().top, before.top);
    EXPECT_EQ(client().width(), static_cast<int>(s.size.width));
    EXPECT_EQ(client().height(), static_cast<int>(s.size.height));
    // Comparing floats exactly works here because both sides are the same literal.
    if (s.pointer.x == 386.2f) EXPECT_EQ(native->set_bounds_calls, placements);
  }
  const kit::Element* moved = find("resize-knob");
  ASSERT_NE(moved, nullptr);
  // The window is now 260 by 314, so the knob starts at 260 - 28 = 232 and 314 - 28 = 286.
  EXPECT_EQ(moved->bounds().origin, (kit::Point{232, 286})) << "the knob follows the corner";

  // The release is seen anywhere, outside the window too.
  fake().mouse(kit::MouseEvent::Kind::Up, {4000, 10});
  native->button_down = false;
  settle();
  EXPECT_FALSE(view().resizing);

  // A release the window never saw: the next move without the button ends the drag.
  fake().mouse(kit::MouseEvent::Kind::Move, {240, 290});
  settle();
  // The pointer at (240, 290) is back inside the window, so the knob must be drawn again before it
  // can be pressed.
  ASSERT_NE(find("resize-knob"), nullptr);
  fake().mouse(kit::MouseEvent::Kind::Down, find("resize-knob")->bounds().center());
  settle();
  ASSERT_TRUE(view().resizing);
  (void)app.update_window(
      kit::WindowHandle<TranscriptWindow>(window_id),
      [](TranscriptWindow& v, kit::Window& w, kit::Context<TranscriptWindow>& cx) {
        // `false` says the button is no longer held. The drag has to end without using the point:
        // with the button down, (500, 500) would have given 514 by 514, within the limits, so the
        // unchanged size below proves it was ignored.
        on_resize_drag(v, w, {500, 500}, false, cx);
      });
  settle();
  EXPECT_FALSE(view().resizing);
  EXPECT_EQ(view().size, (kit::Size{260, 314}));
}

TEST_F(TranscriptWindowTest, APressMovesTheWindowExceptOnItsControls) {
  add_line(said("ann:1", "Ann Lee", "good morning"));
  update_call([](call::Call& c) {
    c.transcriber = call::Transcriber{.identity = "ann:1", .name = "Ann Lee", .model = nullptr};
  });
  // Hovering keeps the knob drawn, which its case below needs in order to find it.
  fake().mouse(kit::MouseEvent::Kind::Move, {200, 200});
  press("transcript-menu");
  ASSERT_TRUE(menu_open());
  // This is the text itself, not the box around it. Its bounds are read early in the case list,
  // before later finds prepare new frames.
  const kit::Element* bubble =
      testing::find_element(*find("transcript-window"), [](const kit::Element& e) {
        return e.kind() == kit::Element::Kind::Text && e.text() == "good morning";
      });
  ASSERT_NE(bubble, nullptr);
  struct Case {
    std::string what;
    kit::Point at;
    bool moves;
  };
  // All points are worked out now, with the menu open, so the menu has to stay open until the last
  // case. The point 3 px below the top of the menu list falls on its padding, where no button
  // takes the press.
  const std::vector<Case> cases = {
      {"the header's background", {60, 40}, true},
      {"a bubble", bubble->bounds().center(), true},
      {"the list below the lines", {170, 380}, true},
      {"the close button", find("transcript-close")->bounds().center(), false},
      {"the menu's padding",
       {find("transcript-menu-list")->bounds().center().x,
        find("transcript-menu-list")->bounds().origin.y + 3},
       false},
      {"the knob", find("resize-knob")->bounds().center(), false},
      {"the menu button (last: its click closes the menu)",
       find("transcript-menu")->bounds().center(), false},
  };
  native->button_down = true;
  for (const Case& c : cases) {
    // The counter runs on through the cases, so each one compares with its own starting value.
    const int loops = native->move_loops;
    fake().mouse(kit::MouseEvent::Kind::Down, c.at);
    settle();
    EXPECT_EQ(native->move_loops - loops, c.moves ? 1 : 0) << c.what;
    // The release ends what the press began, such as a resize from the knob, before the next case
    // presses elsewhere.
    fake().mouse(kit::MouseEvent::Kind::Up, c.at);
    settle();
  }
}

}  // namespace
}  // namespace orvix_desktop::transcript
