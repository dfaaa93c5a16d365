// The fake media server must behave like the real one where engines rely on it.
#include "platform/livekit/testing/fake_room.h"
#include "platform/livekit/testing/run_coro.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace livekit::testing {
namespace {

namespace asio = boost::asio;
using test::run_coro;

// Runs several clients against one in-memory room server and checks which events, errors and
// counters each action leaves behind. A token registered with the bus becomes a connection through
// its connector; actions on one client, or on the bus itself, then show up in the other clients'
// event queues. Tests read those queues by draining them and filtering by event type, so a drain
// also marks the point from which the next assertions count. The bus doubles as the control side:
// it scripts failures, injects server-side changes and records what it was asked to do.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// GoogleTest builds a new fixture for each test, so room membership, scripted failures and totals
// such as connect_attempts() start afresh. The absolute counts in the tests depend on that.
class FakeRoomTest : public ::testing::Test {
 protected:
  // The first three identities share room r1 and keep the default grants, while "ro" has attribute
  // updates and data publishing withdrawn. A token not listed here, such as "forged", is refused
  // at connect.
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    bus_->add_token("tok-b", {.room = "r1", .identity = "bob", .name = "Bob"});
    bus_->add_token("tok-c", {.room = "r1", .identity = "carol", .name = "Carol"});
    bus_->add_token("tok-ro", {.room = "r1",
                               .identity = "ro",
                               .can_update_attributes = false,
                               .can_publish_data = false});
  }

  Connection join(const std::string& token) {
    auto connected = run_coro(io_, bus_->connector()->connect("wss://m.test", token, {}));
    EXPECT_TRUE(connected.has_value()) << (connected ? "" : connected.error().message);
    return *connected;
  }

  // Every event queued now.
  static std::vector<RoomEvent> drain(const Connection& c) {
    std::vector<RoomEvent> out;
    while (auto event = c.events->try_next()) {
      out.push_back(std::move(*event));
    }
    return out;
  }

  // Copies out the events of type T in their queued order and ignores the rest. The callers'
  // .at(0) throws when there are none, which fails the test instead of reading past the end.
  template <typename T>
  static std::vector<T> of(const std::vector<RoomEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const T* t = std::get_if<T>(&e)) {
        out.push_back(*t);
      }
    }
    return out;
  }

  asio::io_context io_;
  std::shared_ptr<FakeRoomBus> bus_ = FakeRoomBus::create();
};

TEST_F(FakeRoomTest, ParticipantsSeeEachOtherJoinAndLeave) {
  // Join order matters: alice is already present when bob arrives, so she gets the event, while
  // bob finds her in remote_participants().
  auto a = join("tok-a");
  auto b = join("tok-b");
  EXPECT_EQ(a.room->name(), "r1");
  EXPECT_EQ(a.room->sid(), "RM_r1");
  EXPECT_EQ(a.room->local_participant().identity(), "alice");
  EXPECT_EQ(b.room->remote_participants().at("alice").name, "Alice");

  auto joined = of<ParticipantConnected>(drain(a));
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].participant.identity, "bob");
  EXPECT_TRUE(of<ParticipantConnected>(drain(b)).empty()) << "present ones are not announced";

  run_coro(io_, b.room->close());
  auto left = of<ParticipantDisconnected>(drain(a));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].reason, DisconnectReason::ClientInitiated);
  EXPECT_TRUE(a.room->remote_participants().empty());
  EXPECT_EQ(b.room->connection_state(), ConnectionState::Disconnected);
  auto own = drain(b);
  ASSERT_FALSE(own.empty());
  // Disconnected has to be the last event in bob's queue, since the queue is closed after it.
  EXPECT_EQ(std::get<Disconnected>(own.back()).reason, DisconnectReason::ClientInitiated);
  EXPECT_TRUE(b.events->closed());
}

TEST_F(FakeRoomTest, ServerRemovalAndDuplicateIdentityEndTheRoomWithTheirReason) {
  auto a = join("tok-a");
  auto b = join("tok-b");
  drain(a);
  bus_->remove_participant("r1", "bob", DisconnectReason::ParticipantRemoved);
  EXPECT_EQ(of<Disconnected>(drain(b)).at(0).reason, DisconnectReason::ParticipantRemoved);
  EXPECT_EQ(of<ParticipantDisconnected>(drain(a)).at(0).reason,
            DisconnectReason::ParticipantRemoved);

  // Joining again with alice's token puts a second client under the same identity. The newer one
  // stays connected and the older one is ended.
  auto a2 = join("tok-a");
  EXPECT_EQ(of<Disconnected>(drain(a)).at(0).reason, DisconnectReason::DuplicateIdentity);
  // The stale handle no longer acts for the identity.
  auto sent = run_coro(io_, a.room->local_participant().publish_data(bytes("x"), {}));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind, ErrorKind::Closed);
  EXPECT_EQ(a2.room->connection_state(), ConnectionState::Connected);
}

TEST_F(FakeRoomTest, AttributesReachEveryoneWithTheChangedKeys) {
  auto a = join("tok-a");
  auto b = join("tok-b");
  drain(a);
  auto& alice = a.room->local_participant();
  ASSERT_TRUE(run_coro(io_, alice.set_attributes({{"orvix.away", "1"}, {"k", "v"}})));
  // The second call drops orvix.away and repeats k with the value it already has. So `changed`
  // holds one key, while `attributes` holds the whole map that remains, {k: v}.
  ASSERT_TRUE(run_coro(io_, alice.set_attributes({{"orvix.away", ""}, {"k", "v"}})));

  auto seen = of<AttributesChanged>(drain(b));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].changed, (AttributeMap{{"k", "v"}, {"orvix.away", "1"}}));
  EXPECT_FALSE(seen[0].local);
  EXPECT_EQ(seen[1].changed, (AttributeMap{{"orvix.away", ""}})) << "unchanged keys stay out";
  EXPECT_EQ(seen[1].attributes, (AttributeMap{{"k", "v"}}));
  EXPECT_TRUE(of<AttributesChanged>(drain(a)).at(0).local);
  EXPECT_EQ(b.room->remote_participants().at("alice").attributes, (AttributeMap{{"k", "v"}}));

  // A change made on the bus reaches alice as if bob had made it. Her queue was emptied just
  // above, so index 0 is this event and not her own earlier one.
  bus_->update_attributes("r1", "bob", {{"yantcall.recording", "screen"}});
  EXPECT_EQ(of<AttributesChanged>(drain(a)).at(0).identity, "bob");
}

TEST_F(FakeRoomTest, AttributeAndDataFailures) {
  auto a = join("tok-a");
  auto ro = join("tok-ro");
  auto& alice = a.room->local_participant();

  // The scripted error is handed to the next set_attributes call and then used up, so the
  // identical call after it succeeds.
  bus_->script_attribute_failure({ErrorKind::Timeout, "request timeout", std::nullopt});
  auto timed_out = run_coro(io_, alice.set_attributes({{"k", "v"}}));
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().message, "request timeout");
  EXPECT_TRUE(run_coro(io_, alice.set_attributes({{"k", "v"}}))) << "a script is used once";

  auto refused = run_coro(io_, ro.room->local_participant().set_attributes({{"k", "v"}}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::NotAllowed);
  auto no_data = run_coro(io_, ro.room->local_participant().publish_data(bytes("x"), {}));
  ASSERT_FALSE(no_data);
  EXPECT_EQ(no_data.error().kind, ErrorKind::NotAllowed);

  // One byte over the limit, to test the boundary itself.
  auto big = run_coro(io_, alice.publish_data(std::vector<uint8_t>(kMaxDataPacketBytes + 1), {}));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, ErrorKind::InvalidArgument);
  // The value alone is as long as kMaxAttributeBytes, so with its one-byte key the pair is a byte
  // over.
  auto huge = run_coro(io_, alice.set_attributes({{"k", std::string(kMaxAttributeBytes, 'x')}}));
  ASSERT_FALSE(huge);
}

TEST_F(FakeRoomTest, DataPacketsReachTheRightIdentities) {
  auto a = join("tok-a");
  auto b = join("tok-b");
  auto c = join("tok-c");
  drain(a);
  drain(b);
  auto& alice = a.room->local_participant();
  ASSERT_TRUE(run_coro(io_, alice.publish_data(bytes("all"), {.topic = "yantcall.transcript"})));
  ASSERT_TRUE(
      run_coro(io_, alice.publish_data(bytes("one"), {.topic = "yantcall.transcript",
                                                      .destination_identities = {"carol"}})));
  // Sent by the server and addressed to bob, so carol's two packets are "all" and "one", and bob's
  // are "all" and "poke".
  bus_->inject_data("r1", std::nullopt, bytes("poke"), "orvix.poke", {"bob"});

  auto to_b = of<DataReceived>(drain(b));
  ASSERT_EQ(to_b.size(), 2u);
  EXPECT_EQ(to_b[0].payload, bytes("all"));
  EXPECT_EQ(to_b[0].sender, "alice");
  EXPECT_EQ(to_b[0].topic, "yantcall.transcript");
  EXPECT_EQ(to_b[1].payload, bytes("poke"));
  EXPECT_FALSE(to_b[1].sender.has_value()) << "server packets have no sender";
  auto to_c = of<DataReceived>(drain(c));
  ASSERT_EQ(to_c.size(), 2u);
  EXPECT_EQ(to_c[1].payload, bytes("one"));
  EXPECT_TRUE(of<DataReceived>(drain(a)).empty()) << "no echo to the sender";

  // The injected packet is recorded with alice's two, making three. Her transport stats count just
  // her own payloads: "all" and "one" are 3 bytes each, hence 6.
  EXPECT_EQ(bus_->sent_packets().size(), 3u);
  auto stats = run_coro(io_, a.room->stats());
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->publisher.at(0).bytes_sent, 6u);
  EXPECT_EQ(stats->publisher.at(0).type, "transport");
}

TEST_F(FakeRoomTest, ConnectRetriesUntilTheTokenIsRefused) {
  Error unreachable{ErrorKind::Unreachable, "no route", std::nullopt};
  // Each scripted failure uses up one attempt. Two failures followed by a success make the three
  // attempts expected below.
  bus_->script_connect_failure(unreachable);
  bus_->script_connect_failure(unreachable);
  auto a = run_coro(io_, bus_->connector()->connect("wss://m.test", "tok-a", {}));
  EXPECT_TRUE(a);
  EXPECT_EQ(bus_->connect_attempts(), 3);

  // Four failures match the whole budget of one try and three retries. A fifth would stay queued
  // and be met by the forged token's connect, hiding the refusal tested there.
  for (int i = 0; i < 4; ++i) {
    bus_->script_connect_failure(unreachable);
  }
  auto b = run_coro(io_, bus_->connector()->connect("wss://m.test", "tok-b", {}));
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, ErrorKind::Unreachable);
  EXPECT_EQ(bus_->connect_attempts(), 3 + 4) << "one try and three retries";

  auto bad = run_coro(io_, bus_->connector()->connect("wss://m.test", "forged", {}));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is_auth_refusal());
  EXPECT_EQ(bus_->connect_attempts(), 3 + 4 + 1) << "a refused token is not retried";
}

TEST_F(FakeRoomTest, TracksArePublishedSubscribedMutedAndCarryFrames) {
  auto a = join("tok-a");
  auto b = join("tok-b");
  drain(a);
  auto mic = std::make_shared<FakeLocalTrack>(TrackKind::Audio, "microphone");
  auto published = run_coro(
      io_, a.room->local_participant().publish_track(mic, {.source = TrackSource::Microphone}));
  ASSERT_TRUE(published);

  // Bob is subscribed without asking, so the published and subscribed events arrive in the same
  // batch. It is drained once and filtered twice.
  auto seen = drain(b);
  ASSERT_EQ(of<TrackPublished>(seen).size(), 1u);
  auto subscribed = of<TrackSubscribed>(seen);
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].identity, "alice");
  EXPECT_EQ(subscribed[0].publication.source, TrackSource::Microphone);
  auto own = drain(a);
  EXPECT_EQ(of<LocalTrackPublished>(own).size(), 1u);
  // The publisher is told as well when someone subscribes to its track.
  EXPECT_EQ(of<LocalTrackSubscribed>(own).size(), 1u);

  ASSERT_TRUE(a.room->local_participant().set_track_muted(published->sid, true));
  EXPECT_FALSE(mic->enabled());
  // This drain also clears bob's queue, so the emptiness check below covers the second mute alone.
  EXPECT_TRUE(of<TrackMuted>(drain(b)).at(0).publication.muted);
  ASSERT_TRUE(a.room->local_participant().set_track_muted(published->sid, true));
  EXPECT_TRUE(drain(b).empty()) << "muting a muted track says nothing";

  // Remote audio flows into a stream while the track is enabled.
  auto track = bus_->subscribed_track("r1", "bob", published->sid);
  ASSERT_TRUE(track);
  auto stream = subscribed[0].track->open_audio(io_.get_executor(), 2);
  track->push_audio({std::vector<int16_t>(480, 1)});
  // Disabling through the handle from bob's event affects the track the bus pushes to. The frame
  // of 2s is dropped, not held back: the stream yields the frame of 1s and then nothing.
  subscribed[0].track->set_enabled(false);
  track->push_audio({std::vector<int16_t>(480, 2)});
  EXPECT_EQ(stream->try_next()->samples[0], 1);
  EXPECT_FALSE(stream->try_next()) << "a disabled track stays silent";

  // Unsubscribing closes the open stream but leaves the publication listed under alice, marked
  // unsubscribed. That is why bob still hears of the unpublish that follows.
  ASSERT_TRUE(b.room->set_subscribed(published->sid, false));
  EXPECT_EQ(of<TrackUnsubscribed>(drain(b)).size(), 1u);
  EXPECT_TRUE(stream->closed());
  EXPECT_FALSE(b.room->remote_participants().at("alice").tracks.at(0).subscribed);

  ASSERT_TRUE(run_coro(io_, a.room->local_participant().unpublish_track(published->sid)));
  EXPECT_EQ(of<TrackUnpublished>(drain(b)).size(), 1u);
}

TEST_F(FakeRoomTest, VideoTracksCarryTheirSourceSize) {
  auto a = join("tok-a");
  auto b = join("tok-b");
  drain(a);
  // A video track needs a source; a null one gives an error instead of a track.
  EXPECT_FALSE(a.room->create_video_track("camera", nullptr));
  auto camera = a.room->create_video_track(
      "camera", std::make_shared<VideoSource>(VideoDimensions{640, 360}, false));
  ASSERT_TRUE(camera);
  EXPECT_EQ((*camera)->kind(), TrackKind::Video);
  ASSERT_TRUE(run_coro(
      io_, a.room->local_participant().publish_track(*camera, {.source = TrackSource::Camera})));
  auto subscribed = of<TrackSubscribed>(drain(b));
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].publication.kind, TrackKind::Video);
  // The size comes from the dimensions given to the source, as no frame has been captured.
  EXPECT_EQ(subscribed[0].publication.width, 640u);
  EXPECT_EQ(subscribed[0].publication.height, 360u);
}

TEST_F(FakeRoomTest, LateJoinerIsSubscribedToExistingTracksAndScriptedEventsArrive) {
  // "svc" is placed in the room by the bus, without a client connection. It publishes before alice
  // joins, so her subscription comes from the join itself.
  bus_->add_participant("r1", {.identity = "svc", .name = "Service"});
  bus_->publish_remote_track(
      "r1", "svc", {.name = "cam", .kind = TrackKind::Video, .source = TrackSource::Camera});
  // The sid must be cleared before the join for alice to start without one. Setting it later then
  // reaches her as RoomSidChanged.
  bus_->set_room_sid("r1", std::nullopt);
  auto a = join("tok-a");
  EXPECT_FALSE(a.room->sid());
  auto subscribed = of<TrackSubscribed>(drain(a));
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].publication.kind, TrackKind::Video);

  bus_->set_room_sid("r1", "RM_x");
  bus_->set_active_speakers("r1", {"svc", "alice"});
  // One interruption produces both Reconnecting and Reconnected, and alice's room remains usable
  // for the quality request below.
  bus_->interrupt("r1", "alice");
  auto events = drain(a);
  EXPECT_EQ(of<RoomSidChanged>(events).at(0).sid, "RM_x");
  EXPECT_EQ(of<ActiveSpeakersChanged>(events).at(0).identities.size(), 2u);
  EXPECT_EQ(of<Reconnecting>(events).size(), 1u);
  EXPECT_EQ(of<Reconnected>(events).size(), 1u);
  ASSERT_TRUE(a.room->set_video_quality(subscribed[0].publication.sid, VideoQuality::Low));
  EXPECT_EQ(bus_->quality_requests().size(), 1u);
}

TEST(DisconnectReasonTest, NamesAsTheProtocolSpellsThem) {
  struct Row {
    int wire;
    std::string_view name;
  };
  // Each number goes from wire value to enum to name. 17 and -1 have no reason of their own and
  // fall back to the same name as 0.
  for (Row row : {Row{0, "UnknownReason"}, Row{1, "ClientInitiated"}, Row{4, "ParticipantRemoved"},
                  Row{10, "RoomClosed"}, Row{14, "ConnectionTimeout"}, Row{16, "AgentError"},
                  Row{17, "UnknownReason"}, Row{-1, "UnknownReason"}}) {
    EXPECT_EQ(disconnect_reason_name(disconnect_reason_from_wire(row.wire)), row.name) << row.wire;
  }
}

}  // namespace
}  // namespace livekit::testing
