// The transcript window of a real call on the development server: this desktop's Call joins on
// a real engine, and Carol's engine, whose computer transcribes, announces it and sends lines of
// both voices. The window names who transcribes, shows the lines as bubbles (this user's own on
// the right) and copies them.
#include <gtest/gtest.h>

#include <regex>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "apps/desktop/src/windows/transcript/transcript_window.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/offscreen_suite.h"
#include "apps/desktop/tests/support/pump.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_clipboard.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_desktop::transcript {
namespace {

using namespace std::chrono_literals;

// Two clients meet in this room on a real server: the complete Call of one desktop, and a bare
// engine that plays the other member and sends what the window has to show. The network runs in
// real time while the app's tasks run on a fake executor, so anything that depends on the other
// side is awaited through pump_until, which keeps draining tasks and effects. The test is one long
// path, from the empty window through the announcement and the lines to the menu and the
// clipboard, and each stage needs the state left by the one before.
constexpr const char* kRoom = "transcript-window";

class TranscriptWindowOnDevserver
    : public desktop_test::OffscreenSuite<livekit::test::DevserverSuite> {
 protected:
  // Windows go first because they were opened with a handle to the call; then the call and the
  // other engine are released, and the executor runs whatever that queued.
  void TearDown() override {
    for (const auto& handle : app.windows()) app.close_window(handle.id());
    call_.reset();
    transcriber.reset();
    executor.run_until_idle();
    // The call leaves on real threads, so teardown waits up to ten seconds for its event before
    // the members are destroyed. The pointer is null if no call was joined, and then there is
    // nothing to wait for.
    EXPECT_TRUE(pump_until([&] { return !torn_down_ || torn_down_->is_set(); }, 10s));
  }

  // The executor is drained on both sides of the flush, since effects can queue new tasks. The
  // limit counts real time, not the fake executor's clock.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return desktop_test::pump_until(
        [&] {
          executor.run_until_idle();
          app.flush_effects();
          executor.run_until_idle();
        },
        done, limit);
  }

  // This desktop's Call for Bob.
  kit::Entity<call::Call> bob_joins() {
    // A fresh event for this call, kept here as well as passed along, so that TearDown can still
    // wait on it after the call's handle is gone.
    torn_down_ = std::make_shared<orvix_core::runtime::Event>();
    call_ = desktop_test::join_devserver_call(app, executor,
                                              {.media_url = server_->media_url(),
                                               .room = kRoom,
                                               .identity = "bob:desk",
                                               .name = "Bob Builder",
                                               .room_name = "Desks",
                                               .torn_down = torn_down_});
    return *call_;
  }

  // The executor, window system and clipboard stand before `app`, which refers to them: members
  // are destroyed in reverse order, so the app goes first.
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::testing::FakeClipboard clipboard;
  kit::App app{{.executor = executor, .window_system = &system, .clipboard = &clipboard}};
  // Carol, whose computer transcribes the call.
  std::optional<desktop_test::PeerEngine> transcriber;

 private:
  std::optional<kit::Entity<call::Call>> call_;
  std::shared_ptr<orvix_core::runtime::Event> torn_down_;
};

TEST_F(TranscriptWindowOnDevserver, CarolsLinesShowAsBubblesAndAreCopied) {
  kit::Entity<call::Call> call = bob_joins();
  ASSERT_TRUE(pump_until([&] { return app.read(call).leg == call::Leg::Connected; }));
  // This has to come before the next statement, which opens the window through the `transcript`
  // entry of the call's window views.
  register_transcript_window_view(app);
  auto opened = call::call_window_views(app).transcript(
      app, kit::WindowOptions{.size = kTranscriptWindowSize},
      {.call = call, .size = kTranscriptWindowSize});
  ASSERT_TRUE(opened);
  kit::Window& window = *app.window(opened->id());
  const auto shown = [&] {
    window.prepare_frame();
    return orvix_desktop::testing::texts_of(*window.root_element());
  };
  const auto has = [&](const std::string& text) {
    const auto texts = shown();
    return std::ranges::find(texts, text) != texts.end();
  };
  EXPECT_TRUE(has("No transcript. Start one with Transcribe."));

  // Carol joins only now, so the empty text above was checked with nobody else in the call.
  // `members` leaves out this user, hence a size of 1 with two people in the room.
  transcriber.emplace(server_->media_url(), kRoom, "carol:desk");
  ASSERT_TRUE(
      pump_until([&] { return app.read(call).members.size() == 1 && transcriber->connected(); }));
  ASSERT_TRUE(transcriber->transcribes_with());
  // The announcement travels through the server, so its arrival in the call is awaited even though
  // sending it succeeded.
  ASSERT_TRUE(pump_until([&] { return app.read(call).transcriber.has_value(); }));
  // The name is read from the call instead of being fixed here. The window uses its first word;
  // for a name with no space, find gives npos and substr keeps the whole name.
  const std::string carol = app.read(app.read(call).members[0]).name;
  const std::string carol_word = carol.substr(0, carol.find(' '));
  EXPECT_TRUE(pump_until([&] {
    return has("On " + carol_word + "'s computer \u00b7 Parakeet v3") &&
           has(carol_word +
               "'s computer transcribes this call. Their transcript will show up "
               "here.");
  })) << ::testing::PrintToString(shown());

  const auto now_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  // The server passes a packet on only once Bob's channel from it is open, which on a busy
  // machine can be a while after his call says it is connected: the lines go again (the same
  // ids, so they show once) until they show.
  bool lines_shown = false;
  for (int attempt = 0; attempt < 10 && !lines_shown; ++attempt) {
    // Carol sends both lines, but the second names "bob:desk", the identity this call joined with,
    // which makes it the user's own line. Up to ten sends wait two seconds each.
    ASSERT_TRUE(transcriber->says(
        {{.id = 1, .speaker = "carol:desk", .at_ms = now_ms, .text = "hello Bob", .done = true},
         {.id = 2,
          .speaker = "bob:desk",
          .at_ms = now_ms + 1000,
          .text = "hi Carol",
          .done = true}}));
    lines_shown = pump_until([&] { return has("hello Bob") && has("hi Carol"); }, 2s);
  }
  ASSERT_TRUE(lines_shown) << ::testing::PrintToString(shown());
  EXPECT_FALSE(has(carol_word + "'s computer transcribes this call. Their transcript will show "
                                "up here."));
  window.prepare_frame();
  // Finds the parent of the text, since the bubble around it is what is placed left or right. The
  // walk does not stop at a match, so the last one counts; an empty rectangle means there was
  // none.
  const auto bubble = [&](const std::string& text) {
    const kit::Element* found = nullptr;
    std::function<void(const kit::Element&)> walk = [&](const kit::Element& e) {
      for (const auto& c : e.child_elements()) {
        if (c.kind() == kit::Element::Kind::Text && c.text() == text) found = &e;
        walk(c);
      }
    };
    walk(*window.root_element());
    return found ? found->bounds() : kit::Rect{};
  };
  EXPECT_LT(bubble("hello Bob").left(), 40) << "Carol's line on the left";
  EXPECT_GT(bubble("hi Carol").right(), 300) << "Bob's own line on the right";

  window.prepare_frame();
  const kit::Element* menu = window.root_element()->find("transcript-menu");
  ASSERT_NE(menu, nullptr);
  // The fake system may hold several hosts, so the click goes to the one that serves this window,
  // at the centre of the button as last laid out.
  for (auto* host : system.hosts()) {
    if (&host->delegate == &window) host->click(menu->bounds().center());
  }
  ASSERT_TRUE(pump_until([&] { return has("Copy transcript"); }));
  window.prepare_frame();
  const kit::Element* copy = window.root_element()->find("copy-transcript");
  ASSERT_NE(copy, nullptr);
  for (auto* host : system.hosts()) {
    if (&host->delegate == &window) host->click(copy->bounds().center());
  }
  ASSERT_TRUE(pump_until([&] { return clipboard.text.has_value(); }));
  // regex_match covers the whole clipboard, so an extra line or a trailing newline would fail. The
  // times are matched by shape because they come from the real clock, and this user's line carries
  // the full name given at joining.
  EXPECT_TRUE(std::regex_match(*clipboard.text,
                               std::regex(R"(\[\d\d:\d\d\] )" + carol +
                                          R"(: hello Bob\n\[\d\d:\d\d\] Bob Builder: hi Carol)")))
      << *clipboard.text;
}

}  // namespace
}  // namespace orvix_desktop::transcript
