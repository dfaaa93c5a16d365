// Who transcribes a call: the local start and stop, the claims members announce, take-overs,
// asks and the members a stop is passed on to. Two engines on the fake media server, each with a
// fake speech session and a fixed wall clock (so claim numbers are known).
#include <gtest/gtest.h>

#include "core/call/announce_transcribing.h"
#include "core/call/attributes.h"
#include "core/call/engine.h"
#include "core/call/testing/fake_speech_transcriber.h"
#include "core/call/transcribe_feed.h"
#include "core/call/transcript_send.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/testing/call_test_support.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using orvix_core::testing::EventWatcher;
using orvix_core::testing::LogCapture;
using namespace std::chrono_literals;
using Msg = TranscriptMessage;

// What the wall clock of both engines reads, in milliseconds since 1970. It stands still, so the
// claim number of a plain start is exactly this.
constexpr std::uint64_t kNowMs = 1'700'000'000'000;
// Lines are timed in 100 ns ticks from 1601; these 11,644,473,600 seconds lead up to 1970.
constexpr std::uint64_t kTicksAtUnixEpoch = 116'444'736'000'000'000;

TranscriptStartRequest start_request() {
  return {.models_folder = "/models", .model_id = "m", .model_file = "m.gguf"};
}

// One side of the call. torn_down is shared with the engine, so a test can still wait on it after
// resetting the engine pointer. events stays empty until start_engine has an engine to take them
// from.
struct Member {
  std::string identity;
  std::shared_ptr<testing::FakeSpeech> speech = std::make_shared<testing::FakeSpeech>();
  std::unique_ptr<Engine> engine;
  std::optional<EventWatcher> events;
  std::shared_ptr<runtime::Event> torn_down = std::make_shared<runtime::Event>();

  // Takes its own reference under the state lock and gives the lock back on return, so sends()
  // doesn't hold it while waiting for the engine's executor.
  std::shared_ptr<livekit::Room> room() const {
    auto lock = engine->state_handle()->lock();
    return engine->state_handle()->state().room;
  }
  // Sends a protocol message past the engine's own entry points, so a test can choose any ask or
  // stop. True needs both a result from the wait and a send that succeeded.
  bool sends(Msg message, std::string to) {
    auto done = runtime::testing::block_on(
        engine->executor(), send_transcript_ask(room(), std::move(message), std::move(to)));
    return done && done->has_value();
  }
  std::size_t kept_lines() const {
    auto lock = engine->state_handle()->lock();
    return engine->state_handle()->state().lines.size();
  }
};

// Alice and Bob have engines; Aaron and Carol are bare participants whose attributes the tests
// write by hand. The names matter, because equal claim numbers are settled by comparing
// identities: "aaron" sorts before "alice" and "carol" after.
class CallTranscriptOwnership : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_->add_token("tok-alice", {.room = "r1", .identity = "alice", .name = "Alice"});
    bus_->add_token("tok-bob", {.room = "r1", .identity = "bob", .name = "Bob"});
    bus_->add_participant("r1", {.identity = "aaron", .name = "Aaron"});
    bus_->add_participant("r1", {.identity = "carol", .name = "Carol"});
    start_engine(alice_, "alice");
    start_engine(bob_, "bob");
    join(alice_);
    join(bob_);
    // Alice must know Bob before a test starts, or what she does about him could race with his
    // arrival. She joins first, so his arrival is an event for her.
    ASSERT_TRUE(alice_.events->wait_for<event::MemberJoined>(
        [](const auto& e) { return e.identity == "bob"; }));
  }
  // The engines hold plain pointers to the fixture's clocks. Waiting for the teardown keeps work
  // that is still running from outliving them.
  void TearDown() override {
    for (auto* member : {&alice_, &bob_}) member->engine.reset();
    EXPECT_TRUE(eventually([&] { return alice_.torn_down->is_set() && bob_.torn_down->is_set(); }));
  }

  void start_engine(Member& m, std::string identity) {
    m.identity = std::move(identity);
    auto engine = Engine::start({.connector = bus_->connector(),
                                 .clock = &clock_,
                                 .open_transcriber = m.speech->opener(),
                                 .system_clock = &wall_,
                                 .torn_down = m.torn_down});
    ASSERT_TRUE(engine);
    m.engine = std::move(*engine);
    m.events.emplace(*m.engine->take_events());
  }
  static void join(Member& m) {
    m.engine->join_room(
        {.identity = m.identity, .url = "wss://m.test", .token = "tok-" + m.identity});
    ASSERT_TRUE(m.events->wait_for<event::Connected>());
  }
  // A member that left gives "(gone)", so expecting "" also proves that the member is still in the
  // room. A missing attribute and an empty one both read as no claim.
  std::string transcribing(const std::string& identity) const {
    auto p = bus_->participant("r1", identity);
    if (!p) return "(gone)";
    auto it = p->attributes.find(std::string(kTranscribingAttribute));
    return it == p->attributes.end() ? "" : it->second;
  }
  // Writes the claim as the member's own client would. The value is a model id, @ and the claim
  // number; an empty value withdraws it.
  void announce(const std::string& identity, const std::string& value) {
    bus_->update_attributes("r1", identity, {{std::string(kTranscribingAttribute), value}});
  }
  static std::optional<event::Notice> notice(Member& m, const std::string& text) {
    return m.events->wait_for<event::Notice>([&](const auto& e) { return e.text == text; });
  }

  runtime::testing::FakeSteadyClock clock_;
  runtime::testing::FakeSystemClock wall_{
      std::chrono::system_clock::time_point(std::chrono::milliseconds(kNowMs))};
  LogCapture log_;
  std::shared_ptr<livekit::testing::FakeRoomBus> bus_ = livekit::testing::FakeRoomBus::create();
  Member alice_;
  Member bob_;
};

TEST_F(CallTranscriptOwnership, AStartAnnouncesItsClaimSharesItsLinesAndAStopEndsIt) {
  alice_.engine->start_transcript(start_request());
  auto started = alice_.events->wait_for<event::TranscriptStarted>();
  ASSERT_TRUE(started);
  // Starts are numbered as they are tried, not as they succeed: in the test of lost starts the
  // second one is 2 after a first that failed.
  EXPECT_EQ(started->generation, 1u);
  EXPECT_EQ(transcribing("alice"), "m@1700000000000");
  ASSERT_EQ(alice_.speech->requests().size(), 1u);
  EXPECT_EQ(alice_.speech->requests()[0].model_path, "/models/m.gguf");
  EXPECT_EQ(alice_.speech->requests()[0].vad_path, "/models/silero-vad-v6.2-F32.gguf");

  // A finished line of Bob's voice: kept by Alice, shown on both sides, made by Alice.
  ASSERT_TRUE(alice_.speech->hear({.speaker = "bob",
                                   .text = "shall we start",
                                   .id = 1,
                                   .at = kTicksAtUnixEpoch + 5 * 10'000'000 + 1'234'567,
                                   .done = true}));
  ASSERT_TRUE(alice_.speech->hear({.speaker = "alice", .text = "y", .id = 2, .done = false}));
  auto mine = alice_.events->wait_for<event::Line>();
  ASSERT_TRUE(mine);
  // 5 s and 1,234,567 ticks make 51,234,567 ticks past 1970; divided by 10,000 that is 5123.4567
  // ms.
  EXPECT_EQ(mine->line.at_ms, 5123u) << "milliseconds are truncated";
  EXPECT_EQ(mine->line.by, "alice");
  auto theirs = bob_.events->wait_for<event::Line>();
  ASSERT_TRUE(theirs);
  // The speaker is whose voice it was and `by` is whose computer wrote it down, so they differ
  // here.
  EXPECT_EQ(theirs->line.speaker, "bob");
  EXPECT_EQ(theirs->line.text, "shall we start");
  EXPECT_EQ(theirs->line.by, "alice");
  EXPECT_FALSE(theirs->relayed);
  auto interim = bob_.events->wait_for<event::Line>([](const auto& e) { return e.line.id == 2; });
  ASSERT_TRUE(interim);
  EXPECT_FALSE(interim->line.done);
  // Bob has the interim line by now, so Alice's engine has already dealt with it and the count
  // would show it if it were kept.
  EXPECT_EQ(alice_.kept_lines(), 1u) << "an unfinished line is sent, never kept";

  alice_.engine->stop_transcript();
  auto stopped = alice_.events->wait_for<event::TranscriptStopped>();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->by, std::nullopt);
  EXPECT_EQ(stopped->generation, 1u);
  EXPECT_FALSE(stopped->taken_over);
  // Read without waiting: the claim has to be withdrawn, and the session closed, before the
  // stopped event is given out.
  EXPECT_EQ(transcribing("alice"), "");
  EXPECT_FALSE(alice_.speech->open_now()) << "the session is closed";
  EXPECT_TRUE(bob_.events->wait_for<event::MemberTranscribing>(
      [](const auto& e) { return !e.transcriber; }));

  // A stop with nothing running and nothing starting: no attribute write, no event.
  alice_.engine->stop_transcript();
  EXPECT_EQ(alice_.events->count<event::TranscriptStopped>(), 1u);
}

TEST_F(CallTranscriptOwnership, ANewcomerGetsTheTranscriptSoFarFromTheTranscriber) {
  alice_.engine->start_transcript(start_request());
  ASSERT_TRUE(alice_.events->wait_for<event::TranscriptStarted>());
  for (std::uint64_t id : {1, 2}) {
    ASSERT_TRUE(alice_.speech->hear({.speaker = "bob", .text = "line", .id = id, .done = true}));
  }
  // Both lines must be kept before Dave arrives, or his history could hold just the first.
  ASSERT_TRUE(eventually([&] { return alice_.kept_lines() == 2; }));

  bus_->add_participant("r1", {.identity = "dave", .name = "Dave"});
  std::optional<livekit::testing::SentPacket> history;
  ASSERT_TRUE(eventually([&] {
    for (const auto& packet : bus_->sent_packets()) {
      // A packet for Dave alone is the history; the live lines went out before he came.
      if (packet.destinations == std::vector<std::string>{"dave"}) history = packet;
    }
    return history.has_value();
  }));
  EXPECT_EQ(history->sender, "alice") << "only the transcriber sends the history";
  auto message = deserialize_transcript_message(std::string_view(
      reinterpret_cast<const char*>(history->payload.data()), history->payload.size()));
  ASSERT_TRUE(message);
  const auto& lines = std::get<Msg::Lines>(message->kind).lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].id, 1u);
  EXPECT_EQ(lines[1].by, "alice");
}

// The fake session utters this line only as it is closed, which happens during the leave. It
// reaches Bob only if the session is closed and its last words are sent before the room is left.
TEST_F(CallTranscriptOwnership, LeavingMidSentenceStillSendsTheLastLine) {
  alice_.engine->start_transcript(start_request());
  ASSERT_TRUE(alice_.events->wait_for<event::TranscriptStarted>());
  alice_.speech->say_on_close({.speaker = "bob", .text = "and that is all", .id = 9, .done = true});
  alice_.engine->leave_call();
  auto last = bob_.events->wait_for<event::Line>([](const auto& e) { return e.line.id == 9; });
  ASSERT_TRUE(last) << "the last line was lost with the leave";
  EXPECT_EQ(last->line.by, "alice");
  EXPECT_TRUE(alice_.events->wait_for<event::TranscriptStopped>());
}

TEST_F(CallTranscriptOwnership, CanTranscribeIsAnnouncedAndWithdrawn) {
  alice_.engine->set_can_transcribe("m");
  ASSERT_TRUE(bob_.events->wait_for<event::MemberCanTranscribe>(
      [](const auto& e) { return e.identity == "alice" && e.value == "m"; }));
  alice_.engine->set_can_transcribe(std::nullopt);
  ASSERT_TRUE(bob_.events->wait_for<event::MemberCanTranscribe>(
      [](const auto& e) { return e.identity == "alice" && !e.value; }));
}

TEST_F(CallTranscriptOwnership, RefusedStartsSayWhy) {
  // Outside a call.
  Member lone;
  start_engine(lone, "lone");
  lone.engine->start_transcript(start_request());
  EXPECT_TRUE(notice(lone, "not in a call"));
  // TearDown knows only Alice and Bob, so this engine is torn down here, while the clocks it
  // points to still exist.
  lone.engine.reset();
  ASSERT_TRUE(eventually([&] { return lone.torn_down->is_set(); }));

  // Another member transcribes already.
  announce("carol", "m@5");
  // The start is refused only once Alice's engine has seen Carol's claim, so the test waits for
  // that first.
  ASSERT_TRUE(alice_.events->wait_for<event::MemberTranscribing>());
  alice_.engine->start_transcript(start_request());
  EXPECT_TRUE(notice(alice_, "Carol is already transcribing this call"));
  announce("carol", "");
  ASSERT_TRUE(alice_.events->wait_for<event::MemberTranscribing>(
      [](const auto& e) { return !e.transcriber; }));

  // Two starts at once.
  alice_.speech->hold_open();
  // The session is held while opening, so the first start is still under way when the second
  // comes. The second is refused although nothing has started yet, and the first goes on unharmed
  // once the session is released.
  alice_.engine->start_transcript(start_request());
  alice_.engine->start_transcript(start_request());
  EXPECT_TRUE(notice(alice_, "you're already transcribing"));
  alice_.speech->release_open();
  ASSERT_TRUE(alice_.events->wait_for<event::TranscriptStarted>());
  alice_.engine->stop_transcript();
  ASSERT_TRUE(alice_.events->wait_for<event::TranscriptStopped>());

  // The speech models do not load.
  alice_.speech->fail_open("loading /models/m.gguf: no such file");
  alice_.engine->start_transcript(start_request());
  EXPECT_TRUE(notice(alice_, "loading /models/m.gguf: no such file"));
  // The claim is announced after the models have loaded, so a failed load leaves nothing to
  // withdraw.
  EXPECT_EQ(transcribing("alice"), "") << "nothing was announced";
}

TEST_F(CallTranscriptOwnership, AStopWhileTheModelLoadsEndsTheStartAsStoppedByItsSender) {
  // Bob asked Alice to transcribe, so his stop counts.
  ASSERT_TRUE(bob_.sends(Msg{Msg::Ask{false, std::nullopt}}, "alice"));
  ASSERT_TRUE(alice_.events->wait_for<event::TranscriptAsked>());
  alice_.speech->hold_open();
  alice_.engine->start_transcript(start_request());
  ASSERT_TRUE(eventually([&] { return alice_.speech->opens() == 1; }));
  ASSERT_TRUE(bob_.sends(Msg{Msg::Stop{}}, "alice"));
  // There is no event to wait for yet, so the log tells that the stop has arrived. Released
  // earlier, the session could open and the start could succeed before the stop came.
  ASSERT_TRUE(log_.wait_for("asked to stop the transcript"));
  alice_.speech->release_open();

  auto stopped = alice_.events->wait_for<event::TranscriptStopped>();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->by, "bob");
  EXPECT_EQ(stopped->generation, 1u);
  EXPECT_EQ(alice_.events->count<event::Notice>(), 0u) << "a stopped start is not a failure";
  EXPECT_EQ(transcribing("alice"), "");
  EXPECT_FALSE(alice_.speech->open_now());
}

// A start opens its speech session, announces the claim and only then transcribes. It is broken
// off here in three ways: the announcement fails, the user stops during it, and the call is left
// while the session opens. Each time the session still has to be closed and the sentence it utters
// on closing dropped, unlike that of a transcript that had begun.
TEST_F(CallTranscriptOwnership, AStartThatLostNeverTranscribesNorSpeaks) {
  // Each start that loses has a sentence on its session's lips: none of it may reach anyone.
  const auto last_words = [&](std::uint64_t id) {
    alice_.speech->say_on_close({.speaker = "bob", .text = "lost words", .id = id, .done = true});
  };
  // Counts packets that hold lines, not the lines in them; asks, stops and other topics are left
  // out.
  const auto lines_sent_by_alice = [&] {
    std::size_t lines = 0;
    for (const auto& packet : bus_->sent_packets()) {
      if (packet.sender != "alice" || packet.topic != std::string(kTranscriptTopic)) continue;
      auto message = deserialize_transcript_message(std::string_view(
          reinterpret_cast<const char*>(packet.payload.data()), packet.payload.size()));
      lines += message && std::holds_alternative<Msg::Lines>(message->kind) ? 1 : 0;
    }
    return lines;
  };

  // The announcement fails.
  last_words(1);
  bus_->script_attribute_failure({livekit::ErrorKind::NotAllowed, "not allowed to update"});
  alice_.engine->start_transcript(start_request());
  EXPECT_TRUE(notice(alice_,
                     "couldn't let the others know, so nothing is transcribed: not allowed to update"));
  // The session was open before the announcement was tried. It may still be closing when the
  // notice comes, hence the wait.
  EXPECT_TRUE(eventually([&] { return !alice_.speech->open_now(); }));

  // The user stops while the others are being told.
  last_words(2);
  bus_->hold_attribute_writes();
  alice_.engine->start_transcript(start_request());
  // One held write means that the session is open and the start is waiting for its claim to be
  // written.
  ASSERT_TRUE(eventually([&] { return bus_->held_attribute_writes() == 1; }));
  alice_.engine->stop_transcript();
  bus_->release_attribute_writes();
  EXPECT_TRUE(alice_.events->wait_for<event::TranscriptStopped>(
      [](const auto& e) { return e.generation == 2; }));
  // The held write may go through on release, after the user has stopped, so the start has to take
  // it back.
  EXPECT_EQ(transcribing("alice"), "") << "the announcement is withdrawn";
  EXPECT_FALSE(alice_.speech->open_now());

  // The call moves on while the speech model gets ready.
  last_words(3);
  alice_.speech->hold_open();
  alice_.engine->start_transcript(start_request());
  // The two starts before opened a session each, so this start's opening is the third.
  ASSERT_TRUE(eventually([&] { return alice_.speech->opens() == 3; }));
  alice_.engine->leave_call();
  alice_.speech->release_open();
  EXPECT_TRUE(log_.wait_for("(a transcript start for a call you left: call ended)"));
  EXPECT_TRUE(eventually([&] { return !alice_.speech->open_now(); }));

  EXPECT_EQ(alice_.events->count<event::TranscriptStarted>(), 0u);  // after a moment for strays
  EXPECT_EQ(alice_.events->count<event::Line>(), 0u);
  EXPECT_EQ(bob_.events->count<event::Line>(), 0u);
  EXPECT_EQ(lines_sent_by_alice(), 0u);
  EXPECT_TRUE(alice_.speech->fed().empty()) << "a start that lost never hears the call";
}

// Claims are compared by number first and by identity when the numbers are equal. Alice holds
// 1700000000000 under "alice", and each row is weighed against that pair.
TEST_F(CallTranscriptOwnership, OnlyAGreaterClaimTakesTheTranscriptOver) {
  alice_.engine->start_transcript(start_request());
  ASSERT_TRUE(alice_.events->wait_for<event::TranscriptStarted>());
  ASSERT_EQ(transcribing("alice"), "m@1700000000000");

  struct Row {
    const char* who;
    const char* value;
    bool takes_over;
  };
  // The row that takes over must come last, since Alice no longer transcribes after it.
  const Row rows[] = {
      {"carol", "m@1699999999999", false},  // smaller number
      {"carol", "x@12a", false},            // unreadable: claim 0
      {"aaron", "m@1700000000000", false},  // same number, "aaron" sorts before "alice"
      {"carol", "m@1700000000000", true},   // same number, "carol" sorts after "alice"
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.who) + " " + row.value);
    announce(row.who, row.value);
    // Bob's engine shows that the claim has reached the members. Alice's may still be about to
    // handle it, so the count below allows 50 ms for a stop to show up.
    ASSERT_TRUE(bob_.events->wait_for<event::MemberTranscribing>(
        [&](const auto& e) { return e.identity == row.who && e.transcriber; }));
    if (!row.takes_over) {
      EXPECT_EQ(alice_.events->count<event::TranscriptStopped>(50ms), 0u);
      announce(row.who, "");
      continue;
    }
    auto stopped = alice_.events->wait_for<event::TranscriptStopped>();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->by, row.who);
    EXPECT_TRUE(stopped->taken_over) << "the new transcriber announces its claim";
    EXPECT_TRUE(log_.wait_for("their Mac takes over the transcript"));
    EXPECT_EQ(transcribing("alice"), "");
  }
}

TEST_F(CallTranscriptOwnership, AnAcceptedTakeOverAskMovesTheTranscriptToTheAskedMember) {
  alice_.engine->start_transcript(start_request());
  ASSERT_TRUE(alice_.events->wait_for<event::TranscriptStarted>());

  // A take-over ask carries Alice's claim and remembers Bob.
  alice_.engine->add_asked_member("bob", true);
  auto asked = bob_.events->wait_for<event::TranscriptAsked>();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->handover);
  ASSERT_EQ(asked->claim, kNowMs);

  // A claim that is no longer Alice's is refused.
  auto stale = start_request();
  // One less than Alice's claim stands for an ask about an earlier transcript. The claim must
  // match the one she holds now, or an old ask could take over a transcript it was not about.
  stale.handover = TranscriptHandover{"alice", kNowMs - 1};
  bob_.engine->start_transcript(stale);
  EXPECT_TRUE(notice(bob_, "they stopped transcribing since they asked"));

  auto taking = start_request();
  taking.handover = TranscriptHandover{"alice", asked->claim};
  bob_.engine->start_transcript(taking);
  ASSERT_TRUE(bob_.events->wait_for<event::TranscriptStarted>());
  // Bob's clock reads the same time as Alice's, so the clock alone would give him an equal number.
  // Counting up from the claim he takes over makes his the greater one.
  EXPECT_EQ(transcribing("bob"), "m@1700000000001") << "one above the claim taken over";
  auto yielded = alice_.events->wait_for<event::TranscriptStopped>();
  ASSERT_TRUE(yielded);
  EXPECT_EQ(yielded->by, "bob");
  EXPECT_TRUE(yielded->taken_over);
  EXPECT_EQ(bob_.events->count<event::TranscriptStopped>(), 0u) << "Bob carries on";

  // The lines now come from Bob's computer.
  ASSERT_TRUE(
      bob_.speech->hear({.speaker = "alice", .text = "over to you", .id = 1, .done = true}));
  auto line = alice_.events->wait_for<event::Line>();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->line.by, "bob");
}

// Bob holds no claim, so his take-over ask has nothing to hand over. A plain ask from him does
// reach the user, as the test of a stop during loading relies on.
TEST_F(CallTranscriptOwnership, ATakeOverAskCountsOnlyFromTheMemberThatTranscribes) {
  ASSERT_TRUE(bob_.sends(Msg{Msg::Ask{true, 12}}, "alice"));
  EXPECT_TRUE(log_.wait_for("a take-over ask from a member that doesn't transcribe: dropped"));
  EXPECT_EQ(alice_.events->count<event::TranscriptAsked>(), 0u);
}

TEST(CallStopRecipients, AskedMembersThenARecentHandoverWithoutTheStopsSender) {
  const auto now = std::chrono::steady_clock::time_point(1h);
  struct Row {
    const char* name;
    std::vector<std::string> asked;
    std::optional<std::pair<std::string, std::chrono::seconds>> handover;  // (who, age)
    std::optional<std::string> leave_out;
    std::vector<std::string> expected;
  };
  // The handover counts while it is less than 15 s old: 14 s is in and 15 s is out, and one dated
  // 3 s ahead of now is in too. Asked members come first, in the order they were asked; a name
  // stands once, and the stop's sender is left out of both sources.
  const std::vector<Row> rows = {
      {"nothing", {}, std::nullopt, std::nullopt, {}},
      {"asked in order", {"b", "a"}, std::nullopt, std::nullopt, {"b", "a"}},
      {"handover 14 s ago", {"a"}, {{"h", 14s}}, std::nullopt, {"a", "h"}},
      {"handover 15 s ago", {"a"}, {{"h", 15s}}, std::nullopt, {"a"}},
      {"handover ahead of now", {}, {{"h", -3s}}, std::nullopt, {"h"}},
      {"handover listed once", {"h"}, {{"h", 1s}}, std::nullopt, {"h"}},
      {"the stop's sender left out", {"a", "b"}, {{"b", 1s}}, "b", {"a"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EngineState state;
    state.asked = row.asked;
    if (row.handover) state.pending_asks.emplace(row.handover->first, now - row.handover->second);
    EXPECT_EQ(take_stop_recipients(state, now, row.leave_out), row.expected);
    // The call uses up both sources, even where the handover was too old or left out, so a second
    // stop would tell nobody.
    EXPECT_TRUE(state.asked.empty());
    EXPECT_FALSE(state.pending_asks);
  }
}

TEST(CallTranscriberTimes, LineTimesCountFrom1601InTenthsOfAMicrosecond) {
  EXPECT_EQ(unix_ms_from_ticks_1601(0), 0u);
  // Times before 1970 give 0; an unsigned subtraction would otherwise wrap round to a huge number.
  EXPECT_EQ(unix_ms_from_ticks_1601(kTicksAtUnixEpoch - 1), 0u);
  EXPECT_EQ(unix_ms_from_ticks_1601(kTicksAtUnixEpoch), 0u);
  EXPECT_EQ(unix_ms_from_ticks_1601(kTicksAtUnixEpoch + 1'234'567), 123u);
  EXPECT_EQ(unix_ms_from_ticks_1601(kTicksAtUnixEpoch + kNowMs * 10'000 + 9'999), kNowMs);
  // The largest tick count still converts exactly, so no step on the way may overflow.
  EXPECT_EQ(unix_ms_from_ticks_1601(UINT64_MAX), (UINT64_MAX - kTicksAtUnixEpoch) / 10'000);
}

}  // namespace
}  // namespace orvix_core::call
