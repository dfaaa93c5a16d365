// The timeline, timed notices and the hint line.
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "core/json/text_writer.h"
#include "core/store/history_json.h"

namespace orvix_desktop::call::testing {
namespace {

using orvix_core::store::CallEventKind;
using std::chrono::milliseconds;

using CallNoticesTest = CallFixture;

// Checks the three things a call tells its user over time: timeline events, passing notices and
// the single hint line. The tests change the call directly inside an update and move the fake
// clock, since events are stamped and notices expire by it. An event goes both into the call's own
// list and into the transcript, where it is ordered among the spoken lines by time. The hint is
// worked out anew from the call's state and a given instant, so its rules can be checked without
// waiting.
TEST_F(CallNoticesTest, EventTimesCountWholeSecondsFromTheFirstConnection) {
  start();
  update([](Call& c, kit::Context<Call>& cx) {
    push_call_event(c, "Ann", CallEventKind::Joined, cx);
  });
  connect();
  // The fraction is cut off, not rounded: 59.9 s is recorded as 59.
  executor.advance(milliseconds(59'900));
  update([](Call& c, kit::Context<Call>& cx) {
    push_call_event(c, "Ann", CallEventKind::CameBack, cx);
  });
  ASSERT_EQ(read().events.size(), 2u);
  EXPECT_EQ(read().events[0].at, 0u);  // before the first connection
  EXPECT_EQ(read().events[1].at, 59u);
  EXPECT_EQ(read().events[1].what, CallEventKind::CameBack);

  // A clock that went back gives 0 rather than a huge number.
  update([](Call& c, kit::Context<Call>& cx) {
    // The start is put five seconds ahead of the clock. The difference would be -5 s, which an
    // unsigned count would turn into a huge value.
    c.started_at = cx.app().executor().now() + std::chrono::seconds(5);
    push_call_event(c, "Ann", CallEventKind::Left, cx);
  });
  EXPECT_EQ(read().events.back().at, 0u);
}

TEST_F(CallNoticesTest, TimelineKeepsArrivalOrderWithinOneMillisecond) {
  start();
  connect();
  executor.advance(std::chrono::seconds(3));
  app.update(read().transcript, [](transcript::Transcript& t, auto&) {
    // The lines are keyed at 3000 and 4000 ms, and the event pushed at 3 s gets the key 3000 too.
    // On equal keys the later arrival goes behind, so the event lands between the two.
    t.insert({.key_ms = 3000, .line = transcript::SpokenLine{.text = "hello"}});
    t.insert({.key_ms = 4000, .line = transcript::SpokenLine{.text = "later"}});
  });
  update([](Call& c, kit::Context<Call>& cx) {
    push_call_event(c, "Ann", CallEventKind::Joined, cx);
  });
  const auto& entries = app.read(read().transcript).entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].line->text, "hello");
  EXPECT_TRUE(entries[1].event);  // after the line of the same millisecond
  EXPECT_EQ(entries[2].line->text, "later");
}

TEST_F(CallNoticesTest, ANewerNoticeKeepsItsFullLifetime) {
  start();
  connect();
  auto show = [&](const char* text) {
    update([&](Call& c, kit::Context<Call>& cx) { show_call_notice(c, Notice{.text = text}, cx); });
  };
  show("first");
  executor.advance(std::chrono::seconds(4));
  show("second");
  // The clock is at 6 s, when the first notice's time is up, but the second was shown at 4 s and
  // lasts until 10 s. A timer that cleared whatever notice it found would cut the second short.
  executor.advance(std::chrono::seconds(2));  // the first notice's timer fires
  ASSERT_TRUE(read().notice);
  EXPECT_EQ(read().notice->text, "second");
  executor.advance(std::chrono::seconds(4));  // 6 s after the second
  EXPECT_FALSE(read().notice);
}

TEST_F(CallNoticesTest, HintPrecedence) {
  start(false);
  struct Row {
    const char* name;
    std::function<void(Call&, Instant)> setup;
    std::optional<std::string> text;
    bool alert;
  };
  const std::vector<Row> rows = {
      {"joining", [](Call&, Instant) {}, "Joining\u2026", false},
      {"rejoining", [](Call& c, Instant) { c.rejoin = 2; }, "Reconnecting\u2026", false},
      {"a problem wins over joining", [](Call& c, Instant) { c.problem = "no room"; }, "no room",
       true},
      {"a missing permission wins over a problem",
       [](Call& c, Instant) {
         // Both are set at once, so the row shows which of them is chosen and that the permission
         // text is no alert.
         c.problem = "no room";
         c.permission_prompt = PermissionPrompt::Microphone;
       },
       "Allow Orvix to use the microphone in your system settings", false},
      {"a notice is not shown while joining",
       [](Call& c, Instant now) {
         c.notice = Notice{.text = "hi"};
         c.notice_until = now + std::chrono::seconds(6);
       },
       "Joining\u2026", false},
      {"connected: the notice",
       [](Call& c, Instant now) {
         c.leg = Leg::Connected;
         c.notice = Notice{.text = "hi"};
         c.notice_until = now + std::chrono::seconds(6);
       },
       "hi", false},
      {"connected: an expired notice is no hint",
       [](Call& c, Instant now) {
         c.leg = Leg::Connected;
         c.notice = Notice{.text = "hi"};
         // The end instant is already outside the notice's lifetime.
         c.notice_until = now;
       },
       std::nullopt, false},
      {"muted speech wins over the notice",
       [](Call& c, Instant now) {
         c.leg = Leg::Connected;
         c.notice = Notice{.text = "hi"};
         c.notice_until = now + std::chrono::seconds(6);
         // One millisecond inside the 2.8 s for which muted speech is shown; the next row stands
         // exactly on the limit and shows nothing.
         c.muted_speech_at = now - milliseconds(2799);
       },
       "You're muted: click the mic, or hold it to talk.", false},
      {"muted speech 2.8 s ago is over",
       [](Call& c, Instant now) {
         c.leg = Leg::Connected;
         c.muted_speech_at = now - milliseconds(2800);
       },
       std::nullopt, false},
      {"with the microphone on there is no muted hint",
       [](Call& c, Instant now) {
         c.leg = Leg::Connected;
         c.mic_on = true;
         c.muted_speech_at = now;
       },
       std::nullopt, false},
  };
  const Instant now = executor.now();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one call, so each field an earlier row may have set is put back before the
    // next setup runs. A new row that touches another field needs it reset here as well.
    update([&](Call& c, kit::Context<Call>&) {
      c.leg = Leg::Joining;
      c.rejoin.reset();
      c.problem.reset();
      c.permission_prompt = PermissionPrompt::None;
      c.notice.reset();
      c.muted_speech_at.reset();
      c.mic_on = false;
      row.setup(c, now);
    });
    const auto hint = mute_hint_text(read(), true, now);
    // A missing hint is compared as an empty optional, so a row can also demand that nothing is
    // shown.
    EXPECT_EQ(hint ? std::optional<std::string>(hint->text) : std::nullopt, row.text);
    if (hint) EXPECT_EQ(hint->alert, row.alert);
  }
  update([&](Call& c, kit::Context<Call>&) {
    c.leg = Leg::Connected;
    c.mic_on = false;
    c.muted_speech_at = now;
  });
  // The flag says whether holding to talk is offered: with false, the same state gives the wording
  // without it.
  ASSERT_TRUE(mute_hint_text(read(), false, now));
  EXPECT_EQ(mute_hint_text(read(), false, now)->text, "You're muted: click the mic to unmute.");
}

}  // namespace
}  // namespace orvix_desktop::call::testing

namespace orvix_desktop::call::testing {
namespace {

// What a timeline entry recorded by the call looks like in "local.json".
TEST_F(CallNoticesTest, StoredEventsCarryTheirWhatTextInKeyOrder) {
  start();
  connect();
  const std::vector<std::pair<CallEventKind, std::string>> kinds = {
      {CallEventKind::Joined, "joined"},
      {CallEventKind::Left, "left"},
      {CallEventKind::StartedSharing, "started_sharing"},
      {CallEventKind::StoppedSharing, "stopped_sharing"},
      {CallEventKind::StartedRecording, "started_recording"},
      {CallEventKind::StoppedRecording, "stopped_recording"},
      {CallEventKind::StartedTranscribing, "started_transcribing"},
      {CallEventKind::StoppedTranscribing, "stopped_transcribing"},
      {CallEventKind::SteppedAway, "stepped_away"},
      {CallEventKind::CameBack, "came_back"},
  };
  // Time stands still during the loop, so every kind is stored with 7.
  executor.advance(std::chrono::seconds(7));
  for (const auto& [kind, text] : kinds) {
    // The quotes in the name have to come out escaped in the stored text. The expected string is a
    // raw literal, so its backslashes are the ones really written.
    update([&](Call& c, kit::Context<Call>& cx) { push_call_event(c, "Ann \"A\" Lee", kind, cx); });
    orvix_core::json::TextWriter w(0);
    orvix_core::store::write(w, read().events.back());
    // The whole text is compared, which fixes the key order at, who, what along with each kind's
    // word.
    EXPECT_EQ(w.take(), R"({"at":7,"who":"Ann \"A\" Lee","what":")" + text + R"("})");
  }
}

}  // namespace
}  // namespace orvix_desktop::call::testing
