// The engine's transcript events on the Call: lines into the Transcript, who transcribes, the
// end of a transcript, start errors, and asks with their answers.
#include <functional>

#include "apps/desktop/src/state/call/transcript_lines.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "core/models/testing/sample_catalogue.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;
namespace models = orvix_core::models;
using orvix_core::call::TranscriptMessage;
using orvix_core::store::CallEventKind;

// The id has to be in the sample catalogue, since the lookup result is dereferenced unchecked. A
// reference into the catalogue is returned instead of a copy because the tests compare model
// addresses, as in `model == &parakeet()`.
const models::SpeechModel& parakeet() {
  return *models::model_by_id(models::sample_catalogue(), "parakeet-tdt-0.6b-v3");
}
const models::SpeechModel& qwen() {
  return *models::model_by_id(models::sample_catalogue(), "qwen3-asr-0.6b");
}

// Starts each test from a connected call with Ann and Bob as members and nobody transcribing.
// Tests drive it by sending engine events and then read the Call, its Transcript and what the fake
// engine recorded.
class TranscriptEventsTest : public CallFixture {
 protected:
  // The members join after the connection so that later events can resolve "ann:1" and "bob:1" to
  // names. The log is cleared last, which keeps the calls made during setup out of a test's
  // expectations.
  void SetUp() override {
    start();
    connect();
    send(ev::MemberJoined{"ann:1", "Ann Lee"});
    send(ev::MemberJoined{"bob:1", "Bob Stone"});
    engine->log.clear();
  }
  const transcript::Transcript& transcript() { return app.read(read().transcript); }
  // Formats each spoken line as key, name and text, in transcript order. The key carries the
  // author and the name is the speaker's, so Ann's computer transcribing Bob gives "ann:1/1 Bob
  // Stone: hello there". Entries that hold a call event have no line and are skipped.
  std::vector<std::string> said() {
    std::vector<std::string> out;
    for (const auto& e : transcript().entries) {
      if (e.line) out.push_back(e.line->key + " " + e.line->name + ": " + e.line->text);
    }
    return out;
  }
  // The index counts spoken lines, not entries, so call events in between do not shift it; an
  // index past the end throws. The reference points into the transcript, so use it before sending
  // another event.
  const transcript::SpokenLine& said_line(std::size_t i) {
    std::vector<const transcript::SpokenLine*> lines;
    for (const auto& e : transcript().entries) {
      if (e.line) lines.push_back(&*e.line);
    }
    return *lines.at(i);
  }
  // The call's start as wall-clock milliseconds, the unit in which lines carry their time. A line
  // sent at start_ms() + 9000 is therefore expected at key_ms 9000.
  std::uint64_t start_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          read().started_wall.time_since_epoch())
                                          .count());
  }
  void ann_transcribes() { send(ev::MemberTranscribing{"ann:1", parakeet().id}); }
};

// Which of two lines with the same key stays: the table of the replacement rule.
TEST(PutTranscriptLineTest, ReplacesWithdrawsOrKeepsByTheKeptLinesState) {
  struct Row {
    const char* name;
    bool old_done, old_revisable;
    const char* text;
    bool new_done, new_revisable;
    const char* expected;  // the line's text afterwards; "" when it was removed
  };
  // The old line's text is "a" and the new one's is "b" or empty, so an expected "a" can only mean
  // that the old line was kept. The revisable flag matters once the old line is finished: it then
  // yields to a finished line that is not itself revisable, and to nothing else.
  const Row rows[] = {
      {"unfinished is replaced by an unfinished", false, false, "b", false, false, "b"},
      {"unfinished is replaced by a finished", false, false, "b", true, false, "b"},
      {"unfinished is withdrawn by an empty text", false, false, "", false, false, ""},
      {"finished stays against an unfinished", true, false, "b", false, false, "a"},
      {"finished stays against a finished", true, false, "b", true, false, "a"},
      {"finished stays against an empty text", true, false, "", true, false, "a"},
      {"a provisional copy is replaced by the author's", true, true, "b", true, false, "b"},
      {"a provisional copy is withdrawn by its author", true, true, "", true, false, ""},
      {"a provisional copy stays against another copy", true, true, "b", true, true, "a"},
      {"a provisional copy stays against an unfinished", true, true, "b", false, false, "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    transcript::Transcript t;
    // One event before the line and one after it put the line at index 1 of three entries. The
    // checks can then tell a removal or replacement in the middle from one at either end.
    t.insert({.key_ms = 0, .line = std::nullopt, .event = orvix_core::store::CallEvent{}});
    ASSERT_TRUE(put_transcript_line(
        t, {.key = "ann:1/7", .text = "a", .done = row.old_done, .revisable = row.old_revisable},
        1000));
    t.insert({.key_ms = 5000, .line = std::nullopt, .event = orvix_core::store::CallEvent{}});
    // The same key with a later time, 2000 instead of 1000. The key alone decides which line is
    // meant, so no second entry may appear.
    const auto change = put_transcript_line(
        t,
        {.key = "ann:1/7", .text = row.text, .done = row.new_done, .revisable = row.new_revisable},
        2000);
    // A withdrawal must report exactly one entry removed at index 1 and none put in its place. The
    // loop moves on here because index 1 now holds the second event, which has no line to check.
    if (std::string(row.expected).empty()) {
      ASSERT_EQ(t.entries.size(), 2u);
      ASSERT_TRUE(change);
      EXPECT_EQ(change->start, 1u);
      EXPECT_EQ(change->removed, 1u);
      EXPECT_EQ(change->count, 0u);
      continue;
    }
    ASSERT_EQ(t.entries.size(), 3u);
    ASSERT_TRUE(t.entries[1].line) << "a replaced line keeps its place";
    EXPECT_EQ(t.entries[1].line->text, row.expected);
    // A kept line must report no change at all, so that whoever follows the transcript is not told
    // to redraw it.
    EXPECT_EQ(change.has_value(), std::string(row.expected) != "a");
  }
  // A line never seen: inserted in time order, unless its text is empty.
  transcript::Transcript t;
  // An empty text withdraws a line, and with an unknown key there is nothing to withdraw: no entry
  // is made and no change reported.
  EXPECT_FALSE(put_transcript_line(t, {.key = "x/1", .text = ""}, 10));
  EXPECT_TRUE(put_transcript_line(t, {.key = "x/2", .text = "late"}, 30));
  // Time 20 sorts before the entry at 30 although it arrives later, so the change starts at index
  // 0.
  const auto early = put_transcript_line(t, {.key = "x/3", .text = "early"}, 20);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->start, 0u);
  EXPECT_EQ(t.entries[0].line->text, "early");
}

TEST_F(TranscriptEventsTest, LinesAreKeyedByAuthorAndIdAndTimedFromTheCallsStart) {
  ann_transcribes();
  const std::uint64_t t0 = start_ms();
  int changes = 0;
  auto watch = app.subscribe<transcript::TranscriptChange>(
      read().transcript.id(), [&](const transcript::TranscriptChange&, kit::App&) { ++changes; });
  int call_notifies = 0;
  auto call_watch = app.observe(call->id(), [&](kit::App&) { ++call_notifies; });

  // An unfinished line, replaced by the next one because author and id are the same. Bob's line
  // after that also has id 1, but its key is "bob:1/1" and not "ann:1/1", so both stay, and its
  // earlier time puts it first.
  send(line("ann:1", 1, "bob:1", "hello", t0 + 4000, false));
  send(line("ann:1", 1, "bob:1", "hello there", t0 + 4000));
  send(line("bob:1", 1, "bob:1", "same id, other author", t0 + 3000));
  // No member has this identity, so the line shows the identity itself as the name.
  send(line("ann:1", 2, "ghost:9", "who?", t0 + 9000));
  EXPECT_EQ(said(),
            (std::vector<std::string>{"bob:1/1 Bob Stone: same id, other author",
                                      "ann:1/1 Bob Stone: hello there", "ann:1/2 ghost:9: who?"}));
  EXPECT_EQ(transcript().entries.back().key_ms, 9000u);
  // Four lines were sent and each changed the transcript: three insertions and one replacement.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(call_notifies, 0) << "lines notify the transcript, not the call";

  // Withdrawn while unfinished.
  send(line("ann:1", 3, "ann:1", "oops", t0 + 9500, false));
  send(line("ann:1", 3, "ann:1", "", t0 + 9500, false));
  EXPECT_EQ(said().size(), 3u);
}

TEST_F(TranscriptEventsTest, WithoutAStartTimeALineKeepsItsWallClockTime) {
  // Ends the connected call from SetUp and starts another that never connects, which leaves it
  // without a start time to subtract. The test framework runs TearDown again after the body, so it
  // has to cope with being called twice.
  CallFixture::TearDown();
  call.reset();
  start();  // joined, never connected
  send(line("ann:1", 1, "ann:1", "early", 123'456));
  ASSERT_EQ(transcript().entries.size(), 1u);
  EXPECT_EQ(transcript().entries[0].key_ms, 123'456u);
}

TEST_F(TranscriptEventsTest, TheUsersOwnWordsComeOnlyFromTheCurrentTranscriber) {
  // Two identities belong to the user, so words heard by the transcriber from either device count
  // as the user's own and carry the user's name.
  engine->own_identities = {"me:1", "me:2"};
  const std::uint64_t t0 = start_ms();
  send(line("bob:1", 1, "me:1", "forged", t0 + 1000));  // nobody transcribes
  ann_transcribes();
  send(line("bob:1", 2, "me:1", "forged again", t0 + 2000));  // not the transcriber
  send(line("ann:1", 3, "me:2", "my other device", t0 + 3000));
  send(line("ann:1", 4, "bob:1", "Bob speaks", t0 + 4000));
  struct Expect {
    const char* name;
    bool own;
  };
  // In the order sent, which is also time order, so index i is the same line in both. A line
  // attributed to the user by someone who is not transcribing still appears under the user's name,
  // but is not marked as own.
  const Expect expected[] = {
      {"Me Myself", false}, {"Me Myself", false}, {"Me Myself", true}, {"Bob Stone", false}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(said_line(i).name, expected[i].name);
    EXPECT_EQ(said_line(i).own, expected[i].own);
  }
}

TEST_F(TranscriptEventsTest, WhoTranscribesFollowsTheAttributes) {
  // Set before Ann starts, because the start of a transcript is what would otherwise show the
  // window.
  host->transcription.keep_window_closed = true;
  ann_transcribes();
  ASSERT_TRUE(read().transcriber);
  EXPECT_EQ(read().transcriber->identity, "ann:1");
  EXPECT_EQ(read().transcriber->model, &parakeet());
  EXPECT_EQ(read().notice->text, "Ann's computer is transcribing this call");
  EXPECT_FALSE(read().transcript_shown) << "the setting keeps the window closed";

  send(ev::MemberTranscribing{"ann:1", qwen().id});  // only the model changes
  EXPECT_EQ(read().transcriber->model, &qwen());
  send(ev::MemberTranscribing{"bob:1", parakeet().id});  // another one takes over
  EXPECT_EQ(read().transcriber->identity, "bob:1");
  send(ev::MemberTranscribing{"ann:1", std::nullopt});  // not the transcriber: nothing
  EXPECT_EQ(read().transcriber->identity, "bob:1");
  send(ev::MemberTranscribing{"bob:1", std::nullopt});
  EXPECT_FALSE(read().transcriber);

  // Other events, such as members joining, share this list, so only the transcription ones are
  // compared. The change of model adds no entry, and Bob's takeover adds his start without a stop
  // for Ann.
  std::vector<std::pair<CallEventKind, std::string>> timeline;
  for (const auto& e : read().events) {
    if (e.what == CallEventKind::StartedTranscribing ||
        e.what == CallEventKind::StoppedTranscribing)
      timeline.emplace_back(e.what, e.who);
  }
  EXPECT_EQ(timeline, (std::vector<std::pair<CallEventKind, std::string>>{
                          {CallEventKind::StartedTranscribing, "Ann Lee"},
                          {CallEventKind::StartedTranscribing, "Bob Stone"},
                          {CallEventKind::StoppedTranscribing, "Bob Stone"}}));

  // This computer transcribes: a member's attribute does not take that away.
  send(ev::TranscriptStarted{5});
  send(ev::MemberTranscribing{"ann:1", parakeet().id});
  EXPECT_TRUE(read().transcriber->is_local);
}

TEST_F(TranscriptEventsTest, StartAndEndOfThisComputersTranscript) {
  host->transcription.model = qwen().id;
  // The optional holds a null pointer here, which means a start is pending with no model named.
  // That differs from an empty optional, which means no start is pending.
  update([](Call& c, kit::Context<Call>&) {
    c.transcript_starting = static_cast<const models::SpeechModel*>(nullptr);
  });
  send(ev::TranscriptStarted{7});
  EXPECT_FALSE(read().transcript_starting);
  // The claim number is kept so that a later stop can be matched to this transcript. Claim 6 below
  // does not match 7 and changes nothing.
  EXPECT_EQ(read().transcript_claim, 7u);
  ASSERT_TRUE(read().transcriber);
  EXPECT_TRUE(read().transcriber->is_local);
  EXPECT_EQ(read().transcriber->model, &qwen());
  EXPECT_TRUE(read().transcript_shown);

  send(ev::TranscriptStopped{"ann:1", 6, false});  // an older claim: stale
  EXPECT_TRUE(read().transcriber);

  // Taken over by Ann: her computer transcribes now, with the model she announced.
  send(ev::MemberCanTranscribe{"ann:1", parakeet().id});
  // The last field says whether the sender took the transcript over (true) or just stopped it
  // (false). A takeover names no model, so Ann's announcement has to arrive first for her model to
  // be known.
  send(ev::TranscriptStopped{"ann:1", 7, true});
  ASSERT_TRUE(read().transcriber);
  EXPECT_EQ(read().transcriber->identity, "ann:1");
  EXPECT_FALSE(read().transcriber->is_local);
  EXPECT_EQ(read().transcriber->model, &parakeet());
  EXPECT_FALSE(read().transcript_claim);
  EXPECT_EQ(read().notice->text, "Ann's computer took over the transcript");

  // Started again here, and stopped by Bob.
  send(ev::TranscriptStarted{8});
  send(ev::TranscriptStopped{"bob:1", 8, false});
  EXPECT_FALSE(read().transcriber);
  EXPECT_EQ(read().notice->text, "Bob stopped the transcript");
  EXPECT_EQ(read().events.back().what, CallEventKind::StoppedTranscribing);
  EXPECT_EQ(read().events.back().who, "Bob Stone");

  // A claim this computer stopped itself only settles the call.
  update([](Call& c, kit::Context<Call>&) { c.stopped_claims = {3, 9}; });
  // Claim 9 is among those stopped here, so its stop is expected: it is struck from the list,
  // claim 3 stays, and no second stop is added to the timeline.
  const auto events = read().events.size();
  send(ev::TranscriptStopped{"bob:1", 9, false});
  EXPECT_EQ(read().stopped_claims, std::vector<std::uint64_t>{3});
  EXPECT_EQ(read().events.size(), events);
}

TEST_F(TranscriptEventsTest, AStartErrorIsAProblemLineUnlessItWasTheRestartAfterARejoin) {
  // A start is pending and was to take over from Ann. A failure must clear both, or the call would
  // go on waiting for a transcript that is not coming.
  update([](Call& c, kit::Context<Call>&) {
    c.transcript_starting = static_cast<const models::SpeechModel*>(nullptr);
    c.handover = Handover{.claim = 4, .from = "ann:1"};
  });
  send(ev::Notice{"you're already transcribing"});
  EXPECT_EQ(read().problem, "transcript: you're already transcribing");
  EXPECT_TRUE(std::holds_alternative<OpenSettings>(read().problem_detail));
  EXPECT_FALSE(read().handover);
  EXPECT_FALSE(read().transcript_starting);

  // The earlier problem is cleared first, so that finding none afterwards proves the second notice
  // raised none. The restarting flag is what makes the difference, and the failure clears it too.
  update([](Call& c, kit::Context<Call>&) {
    c.problem.reset();
    c.transcript_restarting = true;
    c.transcript_starting = static_cast<const models::SpeechModel*>(nullptr);
  });
  send(ev::Notice{"not in a call"});
  EXPECT_FALSE(read().problem);
  EXPECT_FALSE(read().transcript_restarting);
  EXPECT_FALSE(read().transcript_starting);
}

TEST_F(TranscriptEventsTest, AsksThatCannotBeTakenAreDeclinedAtOnce) {
  struct Row {
    const char* name;
    std::function<void(Call&)> setup;
    // Sent with the ask: whether the asker wants to hand over a transcript that is already
    // running. It decides the case where another member transcribes: declined without it, offered
    // as a takeover with it.
    bool handover;
    bool declined;
    AskKind kind = AskKind::Transcribe;
  };
  const auto ann = [](Call& c) {
    c.transcriber = Transcriber{.identity = "ann:1", .name = "Ann Lee", .model = &parakeet()};
  };
  const Row rows[] = {
      {"nobody transcribes", [](Call&) {}, false, false},
      {"a start of our own is pending",
       [](Call& c) { c.transcript_starting = static_cast<const models::SpeechModel*>(nullptr); },
       false, true},
      {"stepped away", [](Call& c) { c.away = true; }, false, true},
      {"not connected", [](Call& c) { c.leg = Leg::Joining; }, false, true},
      {"another transcribes and it is no handover", ann, false, true},
      {"another transcribes and it is a handover", ann, true, false, AskKind::TakeOver},
      {"this computer transcribes",
       [](Call& c) {
         c.transcriber = Transcriber{.identity = "me:1", .name = "Me", .is_local = true};
       },
       true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one call, so every field that a setup may touch is put back first. Otherwise
    // the pending start of the second row would decline the asks of the rows after it.
    update([&](Call& c, kit::Context<Call>&) {
      c.transcript_ask.reset();
      c.transcriber.reset();
      c.transcript_starting.reset();
      c.away = false;
      c.leg = Leg::Connected;
      row.setup(c);
    });
    engine->messages.clear();
    send(ev::TranscriptAsked{42, "bob:1", row.handover});
    if (row.declined) {
      // A declined ask is answered straight away to the member who asked, and nothing is left on
      // the call for the user to decide.
      ASSERT_EQ(engine->messages.size(), 1u);
      EXPECT_EQ(engine->messages[0].first, "bob:1");
      EXPECT_EQ(engine->messages[0].second, TranscriptMessage{TranscriptMessage::Answer{false}});
      EXPECT_FALSE(read().transcript_ask);
    } else {
      // No answer goes out yet, because the ask waits for the user. Its claim, 42, is kept with
      // it.
      EXPECT_TRUE(engine->messages.empty());
      ASSERT_TRUE(read().transcript_ask);
      EXPECT_EQ(read().transcript_ask->name, "Bob Stone");
      EXPECT_EQ(read().transcript_ask->claim, 42u);
      EXPECT_EQ(read().transcript_ask->kind, row.kind);
    }
  }
}

TEST_F(TranscriptEventsTest, AcceptedAtOnceWhenTheSettingsSaySoAndRefusalsAreNoticed) {
  host->transcription.accept_asks = true;
  // The model has to be ready as well as the setting on; the ask is then answered yes and the
  // transcript started without the user being shown anything.
  host->models[parakeet().id] = {ModelStatus::Kind::Ready, {}};
  send(ev::TranscriptAsked{std::nullopt, "bob:1", false});
  EXPECT_FALSE(read().transcript_ask);
  ASSERT_EQ(engine->messages.size(), 1u);
  EXPECT_EQ(engine->messages[0].second, TranscriptMessage{TranscriptMessage::Answer{true}});
  EXPECT_EQ(engine->transcript_starts.size(), 1u);

  send(ev::AskAnswered{"ann:1", false});
  EXPECT_EQ(read().notice->text, "Ann can't transcribe now");
  send(ev::AskAnswered{"ghost:1", false});
  EXPECT_EQ(read().notice->text, " can't transcribe now");
}

TEST_F(TranscriptEventsTest, TheTranscribersLeavingOffersToCarryOnOrSaysTheTranscriptStopped) {
  ann_transcribes();
  // Carrying on needs a model that is ready on this computer, so this decides between the offer
  // here and the plain notice further down.
  host->models[parakeet().id] = {ModelStatus::Kind::Ready, {}};
  send(ev::MemberLeft{"ann:1"});
  ASSERT_TRUE(read().transcript_ask);
  EXPECT_EQ(read().transcript_ask->kind, AskKind::CarryOn);
  EXPECT_EQ(read().transcript_ask->identity, "ann:1");
  // Bob's announced transcript ends the offer.
  send(ev::MemberTranscribing{"bob:1", parakeet().id});
  EXPECT_FALSE(read().transcript_ask);

  // Without the model the user hears the transcript stopped, unless a notice is showing.
  host->models.clear();
  executor.advance(std::chrono::seconds(7));  // the earlier notices are gone
  EXPECT_FALSE(read().notice);
  // Bob became the transcriber through his announcement above, so his leaving ends a transcript
  // just as Ann's did, this time with no model here to carry it on.
  send(ev::MemberLeft{"bob:1"});
  EXPECT_FALSE(read().transcript_ask);
  EXPECT_EQ(read().notice->text, "Bob left; the transcript stopped");
}

}  // namespace
}  // namespace orvix_desktop::call::testing
