// Two engines on the fake media server: pokes from the service and transcript messages between
// members, each checked against its sender.
#include <gtest/gtest.h>

#include "core/call/attributes.h"
#include "core/call/engine.h"
#include "core/call/poke_message.h"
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
using runtime::testing::block_on;
using Msg = TranscriptMessage;

// Copies the text byte for byte with no terminator, in the form that the bus takes as a data
// payload.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One side of the call. The watcher is optional because it can only be made once the engine has
// started and handed over its event stream.
struct Member {
  std::unique_ptr<Engine> engine;
  std::optional<EventWatcher> events;

  // Copies the pointer under the state lock and lets go of the lock on return, so a send that
  // waits on the room does not hold the engine's state.
  std::shared_ptr<livekit::Room> room() const {
    auto lock = engine->state_handle()->lock();
    return engine->state_handle()->state().room;
  }
  // Runs the coroutine on this member's own executor and blocks the test until it ends. False
  // covers both ways to fail: `block_on` gave no result, or the result holds an error.
  template <class T>
  bool run(runtime::Awaitable<T> body) {
    auto done = block_on(engine->executor(), std::move(body));
    return done && done->has_value();
  }
};

// Alice and Bob are real engines, while Carol is only a participant on the bus and acts through
// injected data and attributes. The clock, the bus and the log are declared before the members and
// so are destroyed after them; each engine holds a pointer to the clock.
class CallPeers : public ::testing::Test {
 protected:
  // The tokens must be on the bus before anyone joins with them. Alice connects first, and the
  // final wait keeps a test from starting before she has been told of a member joining.
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    bus_->add_token("tok-b", {.room = "r1", .identity = "bob", .name = "Bob"});
    bus_->add_participant("r1", {.identity = "carol", .name = "Carol"});
    alice_ = join("tok-a", "alice");
    bob_ = join("tok-b", "bob");
    ASSERT_TRUE(alice_.events->wait_for<event::MemberJoined>());
  }

  // Both engines are released before the wait, and the shared events outlive them, so each can
  // still signal that its teardown has ended. Resetting an engine that never started does nothing.
  void TearDown() override {
    for (auto* member : {&alice_, &bob_}) member->engine.reset();
    EXPECT_TRUE(eventually([&] { return torn_down_a_->is_set() && torn_down_b_->is_set(); }));
  }

  // The watcher takes the event stream before `join_room` is called, so `Connected` cannot slip
  // past it. Each member gets a poke key of its own, "pk-alice" or "pk-bob", and any identity
  // other than "alice" signals the second teardown event.
  Member join(const std::string& token, const std::string& identity) {
    Member m;
    auto engine = Engine::start({.connector = bus_->connector(),
                                 .clock = &clock_,
                                 .torn_down = identity == "alice" ? torn_down_a_ : torn_down_b_});
    EXPECT_TRUE(engine);
    m.engine = std::move(*engine);
    m.events.emplace(*m.engine->take_events());
    m.engine->join_room({.identity = identity,
                         .url = "wss://m.test",
                         .token = token,
                         .poke_key = "pk-" + identity});
    EXPECT_TRUE(m.events->wait_for<event::Connected>());
    return m;
  }

  // Alice announces that her computer transcribes the call.
  void alice_transcribes(const std::string& value) {
    // The value is a name and a number joined by "@": "parakeet@17" is read as transcriber
    // "parakeet" with claim 17. An empty value ends the announcement.
    ASSERT_TRUE(alice_.run(
        set_attribute_with_timeout(alice_.room(), std::string(kTranscribingAttribute), value)));
  }

  // True means only that the send succeeded. Whether Bob accepts the message has to be checked
  // through his events or the log.
  bool alice_sends(Msg message, std::optional<std::string> to = std::nullopt) {
    return alice_.run(send_transcript_ask(alice_.room(), std::move(message), std::move(to)));
  }

  // Goes straight onto the bus in Carol's name, with no engine of hers in between. No recipient is
  // given, so Alice's engine receives it as well as Bob's.
  void carol_sends(const Msg& message) {
    bus_->inject_data("r1", "carol", bytes(serialize_transcript_message(message)),
                      std::string(kTranscriptTopic));
  }

  // Makes one finished and one unfinished line with neighbouring ids: `lines(20)` holds 20 (done)
  // and 21 (not done). `by` applies to both; when it is absent the receiver has to fill in the
  // author.
  static Msg lines(std::uint64_t first_id, std::optional<std::string> by = std::nullopt) {
    return Msg{Msg::Lines{{{first_id, "bob", 1000, "shall we start?", true, by},
                           {first_id + 1, "alice", 2000, "yes", false, by}}}};
  }

  runtime::testing::FakeSteadyClock clock_;
  std::shared_ptr<runtime::Event> torn_down_a_ = std::make_shared<runtime::Event>();
  std::shared_ptr<runtime::Event> torn_down_b_ = std::make_shared<runtime::Event>();
  LogCapture log_;
  std::shared_ptr<livekit::testing::FakeRoomBus> bus_ = livekit::testing::FakeRoomBus::create();
  Member alice_;
  Member bob_;
};

TEST_F(CallPeers, TranscriptLinesComeOnlyFromTheTranscribingMember) {
  ASSERT_TRUE(alice_sends(lines(1)));
  // The log entry shows that Bob has handled the message. Without this wait the zero count below
  // would also pass while the message was still on its way.
  EXPECT_TRUE(log_.wait_for("transcript lines from a Mac that doesn't transcribe: dropped"));
  EXPECT_EQ(bob_.events->count<event::Line>(), 0u);

  alice_transcribes("parakeet-tdt-0.6b-v3@1718000000123");
  auto announced = bob_.events->wait_for<event::MemberTranscribing>();
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->identity, "alice");
  EXPECT_EQ(announced->transcriber, "parakeet-tdt-0.6b-v3");

  ASSERT_TRUE(alice_sends(lines(1)));
  auto first = bob_.events->wait_for<event::Line>();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->line.text, "shall we start?");
  EXPECT_EQ(first->line.by, "alice") << "a line without `by` is the sender's";
  EXPECT_FALSE(first->relayed);
  auto second = bob_.events->wait_for<event::Line>([](const auto& e) { return e.line.id == 2; });
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->line.done);
  {
    // The engine changes this state on its own executor, so it is read under the lock, and the
    // block releases the lock before the next message goes out.
    auto lock = bob_.engine->state_handle()->lock();
    const auto& kept = bob_.engine->state_handle()->state().lines;
    ASSERT_EQ(kept.size(), 1u) << "unfinished lines are passed on, never kept";
    EXPECT_EQ(kept[0].first.id, 1u);
  }

  // Carol announces nothing: her lines are refused (by Bob and by Alice), nothing is kept.
  carol_sends(lines(10));
  // The log is shared by both engines: one refusal from Alice's first attempt, then one each from
  // Bob and Alice for Carol's message, makes three.
  ASSERT_TRUE(eventually(
      [&] { return log_.count("transcript lines from a Mac that doesn't transcribe") == 3; }));
  EXPECT_EQ(bob_.events->count<event::Line>(), 2u);

  // Lines still come for a while after Alice stops announcing.
  alice_transcribes("");
  // Bob has to see the clearing before the clock moves, because the time allowed for late lines
  // runs from that moment.
  ASSERT_TRUE(bob_.events->wait_for<event::MemberTranscribing>(
      [](const auto& e) { return !e.transcriber; }));
  // The fake clock puts the limit between two points: 14 s after the clearing lines are still
  // accepted, and at 14 + 2 = 16 s they are refused.
  clock_.advance(14s);
  ASSERT_TRUE(alice_sends(lines(20)));
  ASSERT_TRUE(bob_.events->wait_for<event::Line>([](const auto& e) { return e.line.id == 20; }));
  clock_.advance(2s);
  ASSERT_TRUE(alice_sends(lines(30)));
  ASSERT_TRUE(eventually(
      [&] { return log_.count("transcript lines from a Mac that doesn't transcribe") == 4; }));
  // Ids 1 and 2 from the first accepted message and 20 and 21 from the late one; 30 and 31 add
  // nothing.
  EXPECT_EQ(bob_.events->count<event::Line>(), 4u);

  // A relayed line reaches the desktop marked as relayed; Alice's clearing, long past, is
  // forgotten once Carol clears hers.
  alice_transcribes("parakeet-tdt-0.6b-v3@1718000000124");
  // Naming "dave" as author while Alice is the sender is what makes these lines relayed.
  ASSERT_TRUE(alice_sends(lines(40, "dave")));
  auto relayed = bob_.events->wait_for<event::Line>([](const auto& e) { return e.line.id == 40; });
  ASSERT_TRUE(relayed);
  EXPECT_TRUE(relayed->relayed);
  EXPECT_EQ(bob_.events->count<event::Line>(), 5u) << "a relayed unfinished line is dropped";
  // Carol has to announce something first, so that the empty value that follows is a real change
  // from transcribing to not transcribing.
  bus_->update_attributes("r1", "carol", {{std::string(kTranscribingAttribute), "m@1"}});
  bus_->update_attributes("r1", "carol", {{std::string(kTranscribingAttribute), ""}});
  ASSERT_TRUE(eventually([&] {
    auto lock = bob_.engine->state_handle()->lock();
    const auto& times = bob_.engine->state_handle()->state().member_times;
    return times.size() == 1 && times.contains("carol");
  }));
}

TEST_F(CallPeers, AsksAnswersAndStopsFromTheRightMembers) {
  // A stop from someone who never asked Bob for anything changes nothing.
  carol_sends(Msg{Msg::Stop{}});
  // Waiting for the refusal in the log first gives the zero count below its meaning.
  ASSERT_TRUE(log_.wait_for("a stop from a member that did not ask"));
  EXPECT_EQ(bob_.events->count<event::TranscriptStopped>(), 0u);

  // A hand-over ask without a claim takes the claim Alice announces.
  alice_transcribes("parakeet@17");
  ASSERT_TRUE(alice_sends(Msg{Msg::Ask{true, std::nullopt}}, "bob"));
  auto asked = bob_.events->wait_for<event::TranscriptAsked>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->from, "alice");
  EXPECT_TRUE(asked->handover);
  // The number after "@" in "parakeet@17", since the ask itself carried no claim.
  EXPECT_EQ(asked->claim, 17u);

  // Bob has asked nothing in this test, yet the answer is still reported to his desktop with its
  // sender.
  ASSERT_TRUE(alice_sends(Msg{Msg::Answer{false}}, "bob"));
  auto answered = bob_.events->wait_for<event::AskAnswered>();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->from, "alice");
  EXPECT_FALSE(answered->accepted);

  // Alice asked, so her stop counts; Bob transcribes nothing, so nothing more comes of it.
  ASSERT_TRUE(alice_sends(Msg{Msg::Stop{}}, "bob"));
  // An accepted stop and a refused one both leave the event count at zero here, so the log text is
  // what tells them apart.
  EXPECT_TRUE(log_.wait_for("asked to stop the transcript"));
  EXPECT_EQ(bob_.events->count<event::TranscriptStopped>(), 0u);

  // Unreadable messages are logged with their sender and dropped.
  bus_->inject_data("r1", "carol", bytes(R"({"type":"stop"}x)"), std::string(kTranscriptTopic));
  EXPECT_TRUE(log_.wait_for("transcript message: trailing characters"));
}

TEST_F(CallPeers, PokesCountOnlyFromTheServiceWithTheCallsKey) {
  // The poke names room "r9" although the call is in "r1": it is about another room and is only
  // carried by this one. Only the key differs between the messages below.
  const auto poke = [&](std::string key) {
    return bytes(R"({"type":"poke","room":"r9","room_name":"Design","from":"Dan","at":42,"key":")" +
                 key + R"("})");
  };
  // No sender means the message comes from the service. Every injection reaches both engines, so
  // this first poke is the one that counts for Alice and is refused by Bob.
  bus_->inject_data("r1", std::nullopt, poke("pk-alice"), std::string(kPokeTopic));  // Alice's key
  bus_->inject_data("r1", std::nullopt, poke("PK-BOB"), std::string(kPokeTopic));    // case differs
  bus_->inject_data("r1", "carol", poke("pk-bob"), std::string(kPokeTopic));         // a member
  // The sender and key are right for Bob, but the topic is the transcript's, so it must not be
  // read as a poke.
  bus_->inject_data("r1", std::nullopt, poke("pk-bob"), std::string(kTranscriptTopic));
  bus_->inject_data("r1", std::nullopt, poke("pk-bob"), std::string(kPokeTopic));

  // Bob's one valid poke is sent last, so by the time it arrives the four before it have gone
  // through and a count of one shows that each was refused.
  auto poked = bob_.events->wait_for<event::Poke>();
  ASSERT_TRUE(poked);
  EXPECT_EQ(poked->room, "r9");
  EXPECT_EQ(poked->room_name, "Design");
  EXPECT_EQ(poked->from, "Dan");
  EXPECT_EQ(poked->at, 42u);
  EXPECT_EQ(bob_.events->count<event::Poke>(), 1u);
  auto alice_poked = alice_.events->wait_for<event::Poke>();
  ASSERT_TRUE(alice_poked);
  EXPECT_EQ(alice_.events->count<event::Poke>(), 1u);

  bus_->inject_data("r1", std::nullopt, bytes(R"({"type":"over","room":"r9","key":"pk-bob"})"),
                    std::string(kPokeTopic));
  auto over = bob_.events->wait_for<event::PokeOver>();
  ASSERT_TRUE(over);
  EXPECT_EQ(over->room, "r9");
  // The message has no `at`, which reads as 0 and not as an error.
  EXPECT_EQ(over->at, 0u);
}

}  // namespace
}  // namespace orvix_core::call
