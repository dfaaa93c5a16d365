// The fullscreen share as the window manager opens it: its top bar, the ways out, and a share
// that ends while it is open.
#include "apps/desktop/src/windows/fullscreen/fullscreen.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/services/key_bindings/actions.h"
#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/tests/windows/screen_window/screens_fixture.h"

namespace orvix_desktop::screens_test {
namespace {

using namespace std::chrono_literals;
using fullscreen::Fullscreen;

// Opens a share fullscreen through the call state and the window manager, then lets tests drive it
// by fake input and a fake clock. The share must exist and be synced first, because
// open_fullscreen starts from its floating window. The tests then check the view, the window and
// the call's fullscreen set, which can change separately.
class FullscreenTest : public ScreensFixture {
 public:
  FullscreenTest() {
    key_bindings::install(app);
    screen = share();
    sync();
    open_fullscreen();
  }

  // The user asks for the share fullscreen from its floating window.
  void open_fullscreen() {
    // Needs at least one floating window in the record; begin() of an empty map must not be
    // dereferenced.
    const kit::AnyWindowHandle from = record().screen_windows.begin()->second;
    app.update(*call, [&](call::Call& c, kit::Context<call::Call>& cx) {
      call::open_screen_window(c, {"ann:1", "TR_ann"}, from, cx);
    });
    sync();
    const auto& windows = record().fullscreen_windows;
    // A failure here returns from this helper only, so window would keep its earlier value, or
    // none on the first call.
    ASSERT_EQ(windows.size(), 1u);
    window = windows.begin()->second;
    executor.run_until_idle();
  }

  // Gives tests write access to the view's fields. Writes through it bypass app.update, and the
  // window must still be open.
  Fullscreen& view() {
    kit::Window* w = app.window(window->id());
    return const_cast<Fullscreen&>(app.read(*w->root().entity.downcast<Fullscreen>()));
  }
  // Prepares a frame first so that the element tree reflects the current state, not the last one
  // drawn.
  bool bar_shown() {
    kit::Window* w = app.window(window->id());
    w->prepare_frame();
    return w->root_element()->find("exit-fullscreen") != nullptr;
  }
  // Returns the notice's text, or an empty string when the tree has none. If several texts match,
  // the last one in tree order is returned.
  std::string notice() {
    kit::Window* w = app.window(window->id());
    w->prepare_frame();
    std::string text;
    std::function<void(const kit::Element&)> walk = [&](const kit::Element& e) {
      if (e.kind() == kit::Element::Kind::Text && e.text().find("stopped") != std::string::npos) {
        text = e.text();
      }
      if (e.kind() == kit::Element::Kind::Text && e.text() == "The call ended") text = e.text();
      for (const auto& c : e.child_elements()) walk(c);
    };
    walk(*w->root_element());
    return text;
  }
  kit::testing::FakeWindowHost& fake() { return *host_of(*window); }
  // The bounds are read after a frame is prepared. The button must be showing, since the result of
  // find is used unchecked.
  kit::Point exit_button() {
    kit::Window* w = app.window(window->id());
    w->prepare_frame();
    return w->root_element()->find("exit-fullscreen")->bounds().center();
  }
  // Moves the fake clock, then runs the work that has become due; advancing alone would leave
  // queued tasks undone.
  void step(std::chrono::milliseconds d) {
    executor.advance(d);
    executor.run_until_idle();
  }

  std::optional<kit::Entity<call::Screen>> screen;
  std::optional<kit::AnyWindowHandle> window;
};

TEST_F(FullscreenTest, OpensFullscreenTitledForTheSharerWithTheBarForAWhile) {
  EXPECT_TRUE(fake().options.fullscreen);
  EXPECT_EQ(fake().options.title, "ann Lee \u00b7 screen");
  EXPECT_TRUE(view().fullscreen_seen) << "it opened fullscreen";
  EXPECT_TRUE(bar_shown());
  EXPECT_EQ(app.window(window->id())->root_element()->find("fullscreen")->child_elements().size(),
            1u)
      << "no frame yet: the black root with the bar only";

  // The movement comes at 2.0 s. At 4.0 s the bar has had 2.0 s of its 2.5 and still shows, though
  // a count from the opening would have ended at 2.5 s. At 4.6 s it is gone.
  step(2000ms);
  fake().mouse(kit::MouseEvent::Kind::Move, {400, 300});
  executor.run_until_idle();
  step(2000ms);
  EXPECT_TRUE(bar_shown()) << "2.5 s from the movement, not from the opening";
  step(600ms);
  EXPECT_FALSE(bar_shown());
  // Once the bar is hidden the timer must stop as well, not keep ticking with nothing to hide.
  EXPECT_FALSE(view().timer_running);

  fake().mouse(kit::MouseEvent::Kind::Move, {410, 300});
  executor.run_until_idle();
  EXPECT_TRUE(bar_shown()) << "a movement brings it back";
}

TEST_F(FullscreenTest, EachWayOutLeavesTheFullscreenSetAndClosesTheWindow) {
  struct Case {
    const char* name;
    std::function<void(FullscreenTest&)> leave;
  };
  const std::vector<Case> cases = {
      {"escape", [](FullscreenTest& t) { t.fake().key({.key = "escape"}); }},
      {"exit button", [](FullscreenTest& t) { t.fake().click(t.exit_button()); }},
      {"double click",
       [](FullscreenTest& t) {
         // Two clicks at one point with no clock time between them count as a double click; a
         // single one leaves the window open.
         t.fake().click({300, 300});
         t.fake().click({300, 300});
       }},
      {"leaving fullscreen", [](FullscreenTest& t) { t.fake().set_fullscreen(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before this one closed the window, so all but the first open a new one, and window
    // then refers to that.
    if (!is_open(*window)) open_fullscreen();
    ASSERT_EQ(fullscreen_set().size(), 1u);
    c.leave(*this);
    executor.run_until_idle();
    EXPECT_TRUE(fullscreen_set().empty());
    EXPECT_FALSE(is_open(*window));
    // The set and the window are checked before this; the manager's record drops its entry only
    // once it has synced.
    sync();
    EXPECT_TRUE(record().fullscreen_windows.empty());
  }
}

TEST_F(FullscreenTest, AStandaloneViewOnlyClosesItsWindowAndShowsNoBar) {
  view().standalone = true;
  // The window opened as a normal one with its bar showing, so the 2.5 s must run out before the
  // absence of a bar means anything.
  step(3000ms);
  ASSERT_FALSE(bar_shown());
  fake().mouse(kit::MouseEvent::Kind::Move, {400, 300});
  executor.run_until_idle();
  EXPECT_FALSE(bar_shown()) << "a movement shows no bar";

  fake().key({.key = "escape"});
  executor.run_until_idle();
  EXPECT_FALSE(is_open(*window));
  EXPECT_EQ(fullscreen_set().size(), 1u) << "the call's fullscreen set is left as it was";
}

TEST_F(FullscreenTest, ASingleClickOrAChangeBeforeItWasFullscreenStays) {
  fake().click({300, 300});
  // Runs the clock on so that anything the click may have scheduled has its chance to close the
  // window.
  step(600ms);
  EXPECT_TRUE(is_open(*window));
  EXPECT_EQ(fullscreen_set().size(), 1u);

  // A window still on its way into fullscreen is not left by its first bounds changes.
  view().fullscreen_seen = false;
  fake().fullscreen = false;
  fake().resize({1280, 800});
  executor.run_until_idle();
  EXPECT_TRUE(is_open(*window));
  fake().set_fullscreen(true);
  executor.run_until_idle();
  EXPECT_TRUE(view().fullscreen_seen);
}

// Another window becoming the active one (alt-tab, a notification) leaves the share as it is,
// however often; "screen share is fullscreen" is logged once, when the window first is
// fullscreen, not on activation.
TEST_F(FullscreenTest, LosingActivationKeepsItAndItsFirstFullscreenIsLogged) {
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  sink->set_pattern("%n: %v");
  // Held here so that the logger outlives drop_all and can be restored at the end.
  auto previous = spdlog::default_logger();
  spdlog::drop_all();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
  spdlog::default_logger()->set_level(spdlog::level::trace);
  // Searches again from one character past each match, so the count covers the whole log so far.
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = log.str().find(text); at != std::string::npos;
         at = log.str().find(text, at + 1)) {
      ++n;
    }
    return n;
  };

  // The fixture reached fullscreen before this sink was in place, so the first arrival is replayed
  // where the log can be read.
  view().fullscreen_seen = false;
  fake().fullscreen = false;
  fake().resize({1280, 800});
  executor.run_until_idle();
  for (int i = 0; i < 2; ++i) {
    fake().set_active(true);
    executor.run_until_idle();
    fake().set_active(false);
    executor.run_until_idle();
  }
  EXPECT_EQ(count("screen share is fullscreen"), 0u) << "activation says nothing";
  fake().set_fullscreen(true);
  executor.run_until_idle();
  // A bounds change while already fullscreen must not log the message a second time. The expected
  // text includes the logger's name, which the pattern prints before the message.
  fake().resize({1280, 801});
  executor.run_until_idle();
  EXPECT_EQ(count("orvix_desktop::fullscreen: screen share is fullscreen"), 1u) << log.str();
  for (int i = 0; i < 2; ++i) {
    fake().set_active(false);
    executor.run_until_idle();
    fake().set_active(true);
    executor.run_until_idle();
  }
  fake().set_active(false);
  step(600ms);
  EXPECT_TRUE(is_open(*window));
  EXPECT_EQ(fullscreen_set().size(), 1u);

  // Leaving fullscreen still leaves it.
  fake().set_fullscreen(false);
  executor.run_until_idle();
  EXPECT_FALSE(is_open(*window));
  // The sink refers to the local stream, so loggers using it are dropped from the registry before
  // that stream goes away.
  spdlog::drop_all();
  spdlog::set_default_logger(previous);
}

TEST_F(FullscreenTest, AnEndedShareShowsItsNoticeUntilSeenForASecondAndAHalf) {
  // Minimized before the share ends, so the notice starts out unseen and its 1.5 s must not begin.
  fake().set_minimized(true);
  executor.run_until_idle();
  stop_sharing();
  sync();
  EXPECT_TRUE(view().share_ended);
  EXPECT_EQ(notice(), "ann Lee stopped sharing");
  EXPECT_FALSE(bar_shown());
  fake().mouse(kit::MouseEvent::Kind::Move, {400, 300});
  executor.run_until_idle();
  EXPECT_FALSE(bar_shown()) << "no bar once the share ended";

  step(3000ms);
  EXPECT_TRUE(is_open(*window)) << "minimized: nobody saw the notice";
  fake().set_minimized(false);
  executor.run_until_idle();
  // Visible for 1.0 s, hidden, then visible for 1.25 s: 2.25 s in total, yet still open because
  // the count restarted. The last 500 ms make 1.75 s without a break, and the window closes.
  step(1000ms);
  fake().set_minimized(true);
  executor.run_until_idle();
  step(1000ms);
  fake().set_minimized(false);
  executor.run_until_idle();
  step(1250ms);
  EXPECT_TRUE(is_open(*window)) << "minimizing again starts the 1.5 s over";
  step(500ms);
  EXPECT_FALSE(is_open(*window));
}

TEST_F(FullscreenTest, AnEndedCallSaysSo) {
  // Sets the ended state directly on the call and notifies, while the share itself is never
  // stopped. The notice must therefore name the call, not the sharer.
  change([](call::Call& c, kit::Context<call::Call>& cx) {
    c.leg = call::Leg::Ended;
    cx.notify();
  });
  sync();
  EXPECT_EQ(notice(), "The call ended");
  // Passing false gives the sharer's wording, with the name used as given.
  EXPECT_EQ(fullscreen::ended_notice_text(false, "Bo"), "Bo stopped sharing");
}

}  // namespace
}  // namespace orvix_desktop::screens_test
