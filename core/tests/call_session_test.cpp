// The call session on the fake media server: what a late joiner sees, the events of a running
// call in their order, a dropped and resumed connection, a removal by the server, stepping
// away, and the queries that read the live call.
#include "core/call/call_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "core/call/engine.h"
#include "core/call/testing/fake_call_parts.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using livekit::TrackKind;
using livekit::TrackSource;
using orvix_core::testing::eventually;
using namespace std::chrono_literals;

// Runs the engine against a fake media bus: a test changes the room on the bus and then waits for
// the engine events, attributes or state that must follow. SetUp registers alice's token, starts
// the engine on a fake clock and initialises its state, and join() then brings it into the room.
// The engine works on its own tasks, so the tests wait for a result before they take the next step
// that depends on it. State is read and written under the engine's lock.
class CallSession : public test::EngineTest {
 protected:
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    // Without retries a single scripted connection failure is final. Time on clock_ is moved by
    // the tests, which makes the sampling period exact and quick to test.
    start({.room_options = {.join_retries = 0}, .clock = &clock_});
    engine_->init_state();
  }

  void join() {
    engine_->join_room({.room_name = "Design",
                        .identity = "alice",
                        .url = "wss://media.test",
                        .token = "tok-a",
                        .poke_key = "pk"});
    // Later steps rely on a live connection. A failed ASSERT_TRUE returns from join() only, so the
    // calling test still goes on.
    ASSERT_TRUE(events_->wait_for<event::Connected>());
  }

  // The kinds of every event seen so far, after letting the engine settle.
  std::vector<std::size_t> kinds() {
    (void)events_->count<event::Connected>();
    std::vector<std::size_t> out;
    // The microphone task runs beside the session: its MicChanged may come at any point.
    events_->for_each([&](const EngineEvent& e) {
      if (!std::holds_alternative<event::MicChanged>(e)) out.push_back(e.index());
    });
    return out;
  }

  runtime::testing::FakeSteadyClock clock_;
};

TEST_F(CallSession, ALateJoinerSeesWhoIsThereWithTheirAttributesAndTracks) {
  // Bob has to be in the room before join(); added afterwards, he would test an arrival and not
  // what a late joiner finds.
  bus_->add_participant(
      "r1",
      {.identity = "bob",
       .name = "Bob",
       .attributes = {{"yantcall.recording", "screen"}, {"orvix.away", ""}},
       .tracks = {{.kind = TrackKind::Video, .source = TrackSource::Camera},
                  {.kind = TrackKind::Audio, .source = TrackSource::Microphone, .muted = true}}});
  join();
  // join() has already waited for this event. Waiting again finds the same one, so events are not
  // used up by being waited for.
  auto connected = events_->wait_for<event::Connected>();
  EXPECT_EQ(connected->remote_identities, std::vector<std::string>{"bob"});
  auto joined = events_->wait_for<event::MemberJoined>();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->name, "Bob");
  auto recording = events_->wait_for<event::MemberRecording>();
  ASSERT_TRUE(recording);
  // The single value "screen" says two things: a recording is running, and it includes the screen.
  EXPECT_TRUE(recording->on && recording->screen);
  EXPECT_EQ(events_->count<event::MemberAway>(), 0u) << "an empty value on a first connection";
  auto video = events_->wait_for<event::VideoStarted>();
  ASSERT_TRUE(video);
  EXPECT_EQ(video->identity, "bob");
  EXPECT_FALSE(video->screen);
  ASSERT_TRUE(video->track);
  auto muted = events_->wait_for<event::MemberMuted>();
  ASSERT_TRUE(muted);
  EXPECT_TRUE(muted->muted);
  auto lock = engine_->state_handle()->lock();
  EXPECT_EQ(engine_->state_handle()->state().remote_video.size(), 1u);
  // A muted microphone is still kept as a remote audio track.
  EXPECT_EQ(engine_->state_handle()->state().remote_audio.size(), 1u);
}

TEST_F(CallSession, EventsOfARunningCallArriveInTheRoomsOrder) {
  join();
  bus_->add_participant(
      "r1", {.identity = "carol", .name = "Carol", .attributes = {{"orvix.away", "1"}}});
  const auto mic = bus_->publish_remote_track(
      "r1", "carol", {.kind = TrackKind::Audio, .source = TrackSource::Microphone});
  bus_->set_remote_track_muted("r1", "carol", mic, true);
  bus_->set_active_speakers("r1", {"carol", "alice"});
  bus_->update_attributes("r1", "carol", {{"orvix.away", ""}});
  const auto screen = bus_->publish_remote_track(
      "r1", "carol", {.kind = TrackKind::Video, .source = TrackSource::ScreenShare});
  bus_->unpublish_remote_track("r1", "carol", screen);
  bus_->remove_participant("r1", "carol", livekit::DisconnectReason::ClientInitiated);

  // MemberLeft is the last event expected, so once it is here the whole list can be compared.
  auto left = events_->wait_for<event::MemberLeft>();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->reason, "ClientInitiated");
  using namespace event;
  // Builds an empty event just to get its position in the variant. The comparison below therefore
  // covers the kinds and their order, not the contents.
  auto index = [](auto e) { return EngineEvent(e).index(); };
  // Eleven events in all: one for the connection and ten for the eight steps on the bus, because
  // carol's arrival and her removal give two each.
  EXPECT_EQ(kinds(), (std::vector<std::size_t>{
                         index(Connected{}),
                         index(MemberJoined{}),
                         index(MemberAway{}),   // joined, then attributes
                         index(MemberMuted{}),  // microphone subscribed
                         index(MemberMuted{}),  // muted
                         index(ActiveSpeakers{}),
                         index(MemberAway{}),  // back
                         index(VideoStarted{}),
                         index(VideoStopped{}),
                         index(MemberMuted{}),  // the microphone went with its member
                         index(MemberLeft{}),
                     }));
  // Both MemberAway events look alike in the list above, so the one that reports her return is
  // looked for by its content.
  auto back = events_->wait_for<MemberAway>([](const MemberAway& e) { return !e.away; });
  EXPECT_TRUE(back);
}

TEST_F(CallSession, AResumedConnectionKeepsTheCallAndAnnouncesAgain) {
  join();
  engine_->set_away(true);
  // The engine's own write must have arrived before the attribute is cleared below. Otherwise that
  // late write could pass for the new announcement after the reconnection.
  ASSERT_TRUE(eventually([&] {
    auto alice = bus_->participant("r1", "alice");
    return alice && alice->attributes.contains("orvix.away");
  }));
  // The server lost our attribute meanwhile; the resumed session writes it again.
  bus_->update_attributes("r1", "alice", {{"orvix.away", ""}});
  bus_->interrupt("r1", "alice");
  EXPECT_TRUE(eventually([&] {
    auto alice = bus_->participant("r1", "alice");
    return alice && alice->attributes.contains("orvix.away");
  })) << "away announced again after the reconnection";
  // An interruption that is resumed must not reach the desktop as a disconnection, and the room
  // must stay in the state.
  EXPECT_EQ(events_->count<event::Disconnected>(), 0u);
  auto lock = engine_->state_handle()->lock();
  EXPECT_TRUE(engine_->state_handle()->state().room);
}

TEST_F(CallSession, DataUsageIsSampledEveryThreeSecondsUntilTheServerRemovesUs) {
  join();
  // The first sample is taken at the connection, under a deadline of 3 s; once it is in, the
  // sampler waits 3 s for the next one. Only then do the figures change, so that the first sample
  // cannot have seen them (other tasks of the engine sleep on this clock too).
  ASSERT_TRUE(eventually([&] {
    const auto sleeps = clock_.sleeps();
    return std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(3000)) >= 2;
  })) << "the first sample was taken";
  bus_->set_stats("r1", "alice",
                  {.publisher = {{.type = "transport", .id = "T1", .bytes_sent = 4242}}});
  // One millisecond short of the period: 2999 ms must bring no new sample, and the 1 ms added
  // below completes the 3000.
  clock_.advance(2999ms);
  // Real time, not the fake clock: it gives the engine's tasks a chance to run, so that a sample
  // taken too early would show in the next check.
  std::this_thread::sleep_for(20ms);
  // at() throws if there is no segment, whereas indexing an empty list would be undefined
  // behaviour.
  EXPECT_EQ(engine_->traffic_snapshot().at(0).sent_bytes, 0u);
  clock_.advance(1ms);
  EXPECT_TRUE(eventually([&] { return engine_->traffic_snapshot()[0].sent_bytes == 4242; }));

  bus_->remove_participant("r1", "alice", livekit::DisconnectReason::ParticipantRemoved);
  auto gone = events_->wait_for<event::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->reason, "ParticipantRemoved");
  EXPECT_FALSE(gone->rejoin);
  // The segment must outlive the connection it measured, since the usage is still read after the
  // server removed us.
  const auto traffic = engine_->traffic_snapshot();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_EQ(traffic[0].room_sid, "RM_r1");
  EXPECT_TRUE(eventually([&] {
    auto lock = engine_->state_handle()->lock();
    return engine_->state_handle()->state().room == nullptr;
  })) << "a room that went by itself is handed back";
}

TEST_F(CallSession, ACallThatEndsByItselfStopsItsTranscriptAndRecordingSideBySide) {
  join();
  // Holds the transcriber back: it finishes only when the test sets this promise, which makes the
  // order of the two endings visible.
  std::promise<void> last_words;
  auto transcriber =
      std::make_unique<testing::FakeTranscriber>(4, last_words.get_future().share());
  auto recording = std::make_unique<testing::FakeRecording>(
      "/v/call.m4a", SavedRecording{"/v/call.m4a", 3, 9});
  // The engine may destroy the fakes as soon as it has used them: keep only their marks.
  const auto input_closed = transcriber->input_closed;
  // These marks are taken before the fakes are moved into the state, and reading them later does
  // not touch the fakes.
  const auto stop_raised = recording->stop_raised;
  {
    auto lock = engine_->state_handle()->lock();
    engine_->state_handle()->state().transcriber = std::move(transcriber);
    engine_->state_handle()->state().recording = std::move(recording);
  }
  bus_->remove_participant("r1", "alice", livekit::DisconnectReason::ParticipantRemoved);

  // The file is saved while the transcript still finishes its last words.
  auto saved = events_->wait_for<event::RecordingSaved>();
  // The transcript cannot finish yet, so an engine that ended it first and the recording second
  // would never get here.
  ASSERT_TRUE(saved) << "the recording waited for the transcript";
  EXPECT_EQ(saved->recording.path, "/v/call.m4a");
  EXPECT_TRUE(*input_closed);
  EXPECT_TRUE(*stop_raised);
  // Shows that the transcript was still open when the file was reported; only then is it allowed
  // to finish.
  EXPECT_EQ(events_->count<event::TranscriptStopped>(), 0u);
  last_words.set_value();
  auto stopped = events_->wait_for<event::TranscriptStopped>();
  ASSERT_TRUE(stopped);
  // The 4 given to the fake transcriber above comes back as the generation, which ties the event
  // to that transcript.
  EXPECT_EQ(stopped->generation, 4u);
  EXPECT_EQ(stopped->by, std::nullopt);
}

TEST_F(CallSession, AwayStopsTheOthersMediaUntilComingBack) {
  bus_->add_participant(
      "r1",
      {.identity = "bob", .tracks = {{.kind = TrackKind::Video, .source = TrackSource::Camera}}});
  join();
  ASSERT_TRUE(events_->wait_for<event::VideoStarted>());
  engine_->set_away(true);
  ASSERT_TRUE(events_->wait_for<event::VideoStopped>()) << "unsubscribed while away";
  bus_->publish_remote_track("r1", "bob",
                             {.kind = TrackKind::Video, .source = TrackSource::ScreenShare});
  // Waiting for the attribute gives the engine time to carry out the step away before new videos
  // are counted.
  ASSERT_TRUE(eventually([&] {
    auto alice = bus_->participant("r1", "alice");
    return alice && alice->attributes.contains("orvix.away");
  }));
  // The one event is the camera from before stepping away. The screen share published meanwhile
  // must not add another during these 200 ms.
  EXPECT_EQ(events_->count<event::VideoStarted>(200ms), 1u) << "nothing new while away";

  engine_->set_away(false);
  // One start from before and two after coming back, the camera again and the screen share for the
  // first time, make three.
  EXPECT_TRUE(eventually([&] { return events_->count<event::VideoStarted>(10ms) == 3; }))
      << "both of bob's tracks again";
  EXPECT_TRUE(eventually([&] {
    auto alice = bus_->participant("r1", "alice");
    return alice && !alice->attributes.contains("orvix.away");
  }));
}

TEST_F(CallSession, QueriesReadTheLiveCall) {
  EXPECT_TRUE(engine_->traffic_snapshot().empty()) << "no segment before a connection";
  EXPECT_FALSE(engine_->room_reconnecting());
  bus_->add_participant("r1", {.identity = "bob"});
  join();
  // Both connections use the transport id T1, yet the sent and received bytes must both reach the
  // totals.
  bus_->set_stats("r1", "alice",
                  {.publisher = {{.type = "transport", .id = "T1", .bytes_sent = 10}},
                   .subscriber = {{.type = "transport", .id = "T1", .bytes_received = 20}}});
  EXPECT_FALSE(engine_->room_reconnecting());

  // A hand-over ask: sent to bob alone, without a claim while this member does not transcribe.
  engine_->add_asked_member("bob", true);
  ASSERT_TRUE(eventually([&] { return !bus_->sent_packets().empty(); }));
  const auto packet = bus_->sent_packets().back();
  EXPECT_EQ(packet.topic, "yantcall.transcript");
  EXPECT_EQ(packet.destinations, std::vector<std::string>{"bob"});
  EXPECT_EQ(std::string(packet.payload.begin(), packet.payload.end()),
            R"({"type":"ask","handover":true})");

  engine_->leave_call();
  // The report may already be finished when it is asked for, so a missing one is accepted and only
  // a pending one is waited for.
  auto report = engine_->pending_traffic_report();
  if (report) {
    auto waited = runtime::testing::block_on(engine_->executor(), report->wait());
    EXPECT_TRUE(waited);
  }
  EXPECT_FALSE(engine_->pending_traffic_report()) << "none once the report is made";
  const auto traffic = engine_->traffic_snapshot();
  ASSERT_EQ(traffic.size(), 1u);
  // The clock has not moved since the join, so no periodic sample came due. The figures must still
  // be complete once the call is left and the report is made.
  EXPECT_EQ(traffic[0].sent_bytes, 10u);
  EXPECT_EQ(traffic[0].received_bytes, 20u);
}

TEST_F(CallSession, ConnectErrorsNeverCarryTheAddressOrTheToken) {
  bus_->script_connect_failure(
      {livekit::ErrorKind::Unreachable, "cannot reach wss://media.test/rtc?access_token=tok-a"});
  // Calls the engine directly because join() insists on a Connected event, which cannot come here.
  engine_->join_room({.url = "wss://media.test", .token = "tok-a"});
  auto failed = events_->wait_for<event::ConnectFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message.find("media.test"), std::string::npos) << failed->message;
  EXPECT_EQ(failed->message.find("tok-a"), std::string::npos) << failed->message;
  // The start of the message has to survive, so that the reader still learns what failed once the
  // address and the token are taken out.
  EXPECT_TRUE(failed->message.starts_with("connect failed: cannot reach "));
}

}  // namespace
}  // namespace orvix_core::call
