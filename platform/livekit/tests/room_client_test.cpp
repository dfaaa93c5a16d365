// The real room client against a scripted server on loopback: the join and
// its participants, attribute confirmation, refusal and time-out, the
// server's leave with each action, resume and full reconnect, our own leave,
// and join retries.
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/run_coro.h"
#include "platform/livekit/tests/loopback_signal_server.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>

namespace livekit {
namespace {

namespace asio = boost::asio;
using test::LoopbackSignalServer;
using test::run_coro;
using test::ServerSession;
using namespace std::chrono_literals;

// The sid follows from the identity, so alice is PA_alice, the value the resume queries below are
// checked for.
proto::ParticipantInfo participant(std::string identity, uint32_t version,
                                   std::map<std::string, std::string> attributes = {}) {
  proto::ParticipantInfo p;
  p.set_identity(identity);
  p.set_sid("PA_" + identity);
  p.set_name(identity);
  p.set_version(version);
  p.set_state(proto::ParticipantInfo::ACTIVE);
  p.mutable_attributes()->insert(attributes.begin(), attributes.end());
  return p;
}

// The room starts with alice as the local participant and bob already there. Passing another room
// sid lets a test tell a fresh join from a resumed session, which keeps its old one.
proto::SignalResponse join_response(const std::string& room_sid = "RM_1") {
  proto::SignalResponse response;
  auto* join = response.mutable_join();
  join->mutable_room()->set_name("r1");
  join->mutable_room()->set_sid(room_sid);
  *join->mutable_participant() = participant("alice", 1);
  *join->add_other_participants() = participant("bob", 1, {{"orvix.away", "1"}});
  return response;
}

// The server's answer to `add`: the track is published under `sid`.
proto::SignalResponse track_published(const proto::AddTrackRequest& add, const std::string& sid) {
  proto::SignalResponse published;
  // The cid comes from the client's request and is sent back, so that the answer names the track
  // it belongs to. Other fields, such as the source, stay unset unless the caller adds them.
  published.mutable_track_published()->set_cid(add.cid());
  published.mutable_track_published()->mutable_track()->set_sid(sid);
  return published;
}

// A small media server: answers attribute changes as the real one does, with
// a few keys that script other answers.
asio::awaitable<void> serve_requests(ServerSession& s, std::optional<proto::SignalRequest>* leave,
                                     bool* synced = nullptr) {
  // This connection's own copy of alice. It starts at version 1, like the one in the join, so the
  // first change goes out as version 2 and is not taken for stale.
  proto::ParticipantInfo alice = participant("alice", 1);
  while (auto request = co_await s.read()) {
    if (request->has_leave()) {
      *leave = *request;
      // Returning ends the script, after which the server closes the socket.
      co_return;
    }
    if (request->has_sync_state() && synced) {
      *synced = true;
    }
    if (!request->has_update_metadata()) {
      continue;
    }
    const auto& update = request->update_metadata();
    proto::SignalResponse answer;
    // Each answer repeats the request's id; a refusal adds a reason and a message to it.
    answer.mutable_request_response()->set_request_id(update.request_id());
    if (update.attributes().contains("refuse")) {
      answer.mutable_request_response()->set_reason(proto::RequestResponse::NOT_ALLOWED);
      answer.mutable_request_response()->set_message("does not have permission");
      co_await s.send(answer);
      continue;
    }
    if (update.attributes().contains("silent")) {
      // Neither an update nor an answer goes out, so the client's own time limit has to end the
      // request.
      continue;
    }
    if (update.attributes().contains("refuse-late")) {
      // Other news first, then the refusal.
      proto::SignalResponse news;
      // A room update says nothing about attributes. It is here to tempt a client that checks its
      // wishes against the current state on any message.
      news.mutable_room_update()->mutable_room()->set_sid("RM_1");
      co_await s.send(news);
      answer.mutable_request_response()->set_reason(proto::RequestResponse::LIMIT_EXCEEDED);
      answer.mutable_request_response()->set_message("attributes too large");
      co_await s.send(answer);
      continue;
    }
    for (const auto& [key, value] : update.attributes()) {
      // An empty value deletes the key: {"orvix.away", ""} removes it from alice rather than
      // storing an empty string.
      if (value.empty()) {
        alice.mutable_attributes()->erase(key);
      } else {
        (*alice.mutable_attributes())[key] = value;
      }
    }
    // Without a higher version the client would drop the update as an old record.
    alice.set_version(alice.version() + 1);
    proto::SignalResponse changed;
    *changed.mutable_update()->add_participants() = alice;
    co_await s.send(changed);
    // With this key, the participant update is the sole sign of success, so the client must also
    // accept a change that it sees applied without a direct answer.
    if (!update.attributes().contains("update-only")) {
      co_await s.send(answer);
    }
  }
}

class RoomClientTest : public ::testing::Test {
 protected:
  // Shorter times keep the tests quick. With no retry delay, the three join retries of the last
  // test need no pause between them.
  RoomClientSettings settings() const {
    return {.version = "0.1.0",
            .connect_timeout = 2s,
            .protocol_second = 20ms,
            .request_timeout = 1s,
            .retry_delay = 0ms};
  }

  // The client is gone when this returns, while the room is used afterwards through the
  // Connection. The server runs on the same io_context, so it makes progress while run_coro drives
  // this call.
  Result<Connection> connect(const LoopbackSignalServer& server, RoomOptions options = {}) {
    RoomClient client(settings());
    return run_coro(io_, client.connect(server.url(), "tok", options));
  }

  // Reads events up to and including the first of type T.
  template <typename T>
  std::vector<RoomEvent> until(const Connection& c) {
    // The lambda captures nothing and so converts to the plain function pointer that read_until
    // takes.
    return run_coro(
        io_, read_until(c.events, [](const RoomEvent& e) { return std::holds_alternative<T>(e); }));
  }

  // The parameters are a shared_ptr and a function pointer, both by value, so the coroutine's
  // frame holds what it needs while it is suspended.
  static asio::awaitable<std::vector<RoomEvent>> read_until(std::shared_ptr<RoomEvents> events,
                                                            bool (*stop)(const RoomEvent&)) {
    std::vector<RoomEvent> out;
    // The loop also stops when the stream ends, so the last event need not be of the wanted type.
    // Events read here are used up: the next call starts after them.
    while (auto event = co_await events->next()) {
      out.push_back(std::move(*event));
      if (stop(out.back())) {
        break;
      }
    }
    co_return out;
  }

  template <typename T>
  static int count(const std::vector<RoomEvent>& events) {
    return static_cast<int>(std::ranges::count_if(
        events, [](const RoomEvent& e) { return std::holds_alternative<T>(e); }));
  }

  // Runs the test's io_context in short slices until `done` holds, at most 2 s.
  void run_until(const std::function<bool()>& done) {
    // 200 slices of 10 ms make the 2 s. The condition is checked between slices, never while
    // handlers run.
    for (int i = 0; i < 200 && !done(); ++i) {
      // An io_context that has run out of work or was stopped returns at once from run_for until
      // it is restarted.
      io_.restart();
      io_.run_for(10ms);
    }
  }

  // As a member of the fixture it outlives the servers and connections that tests keep as local
  // variables.
  asio::io_context io_;
};

TEST_F(RoomClientTest, JoinsAndFollowsTheRoom) {
  std::optional<proto::SignalRequest> leave;
  LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    proto::SignalResponse carol;
    *carol.mutable_update()->add_participants() = participant("carol", 1);
    co_await s.send(carol);
    proto::SignalResponse room;
    // Sent last on purpose: once the new sid arrives, the events read so far must include carol's
    // arrival.
    room.mutable_room_update()->mutable_room()->set_sid("RM_2");
    co_await s.send(room);
    co_await serve_requests(s, &leave);
  });
  auto c = connect(server);
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->room->name(), "r1");
  EXPECT_EQ(c->room->local_participant().identity(), "alice");
  EXPECT_EQ(c->room->remote_participants().at("bob").attributes.at("orvix.away"), "1");
  auto events = until<RoomSidChanged>(*c);
  // One, not two: bob was in the join itself and is not announced as an arrival.
  EXPECT_EQ(count<ParticipantConnected>(events), 1);
  EXPECT_EQ(c->room->sid(), "RM_2");
  EXPECT_EQ(c->room->connection_state(), ConnectionState::Connected);

  // Closing sends a leave, which serve_requests stores in `leave` for the checks below.
  run_coro(io_, c->room->close());
  events = until<Disconnected>(*c);
  EXPECT_EQ(std::get<Disconnected>(events.back()).reason, DisconnectReason::ClientInitiated);
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->leave().reason(), proto::CLIENT_INITIATED);
  EXPECT_EQ(c->room->connection_state(), ConnectionState::Disconnected);
}

TEST_F(RoomClientTest, AttributeChangesAreConfirmedRefusedOrTimeOut) {
  std::optional<proto::SignalRequest> leave;
  LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    co_await serve_requests(s, &leave);
  });
  auto c = connect(server);
  ASSERT_TRUE(c);
  auto& local = c->room->local_participant();
  // No error means that the change must succeed; otherwise both the kind and the text must match.
  struct Row {
    AttributeMap changes;
    std::optional<ErrorKind> error;
    std::string_view message;
  };
  // The rows build on each other. The first sets "orvix.away" to 1; the second removes it and adds
  // "update-only"; the refused and the silent one change nothing. The last asks for what is
  // already so, "update-only" at 1 and "refuse-late" absent, so a comparison with the current
  // state would wrongly report success before the refusal comes.
  for (const auto& row : std::vector<Row>{
           {{{"orvix.away", "1"}}, std::nullopt, ""},
           {{{"orvix.away", ""}, {"update-only", "1"}}, std::nullopt, ""},
           {{{"refuse", "1"}}, ErrorKind::NotAllowed, "does not have permission"},
           {{{"silent", "1"}}, ErrorKind::Timeout, "request timeout"},
           // Values we already hold are not confirmed by unrelated news.
           {{{"update-only", "1"}, {"refuse-late", ""}},
            ErrorKind::InvalidArgument,
            "attributes too large"},
       }) {
    // The limit given here replaces the 1 s of the settings, so the silent row costs 100 ms.
    auto result = run_coro(io_, local.set_attributes(row.changes, 100ms));
    if (!row.error) {
      EXPECT_TRUE(result) << result.error().message;
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *row.error);
      EXPECT_EQ(result.error().message, row.message);
    }
  }
  // What is left after the five rows: the second one's key, and nothing from the requests that
  // failed.
  EXPECT_EQ(local.attributes(), (AttributeMap{{"update-only", "1"}}));
  // The value alone has kMaxAttributeBytes bytes and the key comes on top. The scripted server has
  // no size check, so the error has to come from the client.
  auto too_big = run_coro(io_, local.set_attributes({{"k", std::string(kMaxAttributeBytes, 'x')}}));
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().kind, ErrorKind::InvalidArgument);
  run_coro(io_, c->room->close());
  // `c` still holds the room, so `local` stays valid after the close; the call must fail with an
  // error of its own kind.
  auto after = run_coro(io_, local.set_attributes({{"k", "v"}}));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, ErrorKind::Closed);
}

TEST_F(RoomClientTest, ServerLeaveDisconnectsResumesOrReconnects) {
  struct Row {
    std::optional<proto::LeaveRequest::Action> action;  // none: the socket just drops
    bool refuse_resume;
    // Compared with the end of each target. A resume ends with its reconnect parameters, whereas a
    // fresh join ends with "protocol=15".
    std::vector<std::string_view> expected_queries;  // of the later connections
    bool resume_disabled = false;                    // by the join's client configuration
  };
  // The fourth row needs two further connections: the resume is turned down, then a fresh join
  // follows. In the fifth, the join forbids resuming, so a dropped socket leads straight to a
  // fresh join.
  std::vector<Row> rows = {
      {proto::LeaveRequest::RESUME, false, {"&reconnect=1&sid=PA_alice"}},
      {std::nullopt, false, {"&reconnect=1&sid=PA_alice"}},
      {proto::LeaveRequest::RECONNECT, false, {"protocol=15"}},
      {proto::LeaveRequest::RESUME, true, {"&reconnect=1&sid=PA_alice", "protocol=15"}},
      {std::nullopt, false, {"protocol=15"}, true},
  };
  for (const auto& row : rows) {
    // These start anew for each row, as does the server, so the first connection is again number
    // 1.
    int connections = 0;
    bool synced = false;
    std::optional<proto::SignalRequest> leave;
    LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
      ++connections;
      // The client states in the query whether it wants to resume, and the script answers
      // according to that.
      bool resuming = s.target().find("reconnect=1") != std::string::npos;
      if (connections == 1) {
        auto join = join_response();
        if (row.resume_disabled) {
          join.mutable_join()->mutable_client_configuration()->set_resume_connection(
              proto::DISABLED);
        }
        co_await s.send(join);
        if (row.action) {
          proto::SignalResponse bye;
          bye.mutable_leave()->set_action(*row.action);
          bye.mutable_leave()->set_reason(proto::MIGRATION);
          co_await s.send(bye);
          // Keeps the socket open until the client reacts. Returning at once would close it, and
          // the client might act on the lost connection instead of the leave.
          co_await s.read();
        }
        co_return;
      }
      if (resuming && row.refuse_resume) {
        proto::SignalResponse bye;
        // No action is set; the reason alone must lead the client to a fresh join.
        bye.mutable_leave()->set_reason(proto::STATE_MISMATCH);
        co_await s.send(bye);
        co_return;
      }
      // A resumed session gets a reconnect message with ICE servers in place of a join, so nothing
      // replaces the room's sid.
      if (resuming) {
        proto::SignalResponse reconnect;
        reconnect.mutable_reconnect()->add_ice_servers()->add_urls("stun:127.0.0.1:3478");
        co_await s.send(reconnect);
      } else {
        co_await s.send(join_response("RM_new"));
      }
      co_await serve_requests(s, &leave, &synced);
    });
    auto c = connect(server);
    ASSERT_TRUE(c);
    auto events = until<Reconnected>(*c);
    // One announcement even where the resume fails and a fresh join follows: to the user, both
    // attempts are one interruption.
    EXPECT_EQ(count<Reconnecting>(events), 1);
    auto targets = server.targets();
    // The extra one is the first join.
    ASSERT_EQ(targets.size(), row.expected_queries.size() + 1);
    for (std::size_t i = 0; i < row.expected_queries.size(); ++i) {
      EXPECT_TRUE(targets[i + 1].ends_with(row.expected_queries[i])) << targets[i + 1];
    }
    bool resumed = targets.back().find("reconnect=1") != std::string::npos;
    EXPECT_EQ(c->room->sid(), resumed ? "RM_1" : "RM_new");
    // The session goes on over the new connection.
    EXPECT_TRUE(run_coro(io_, c->room->local_participant().set_attributes({{"k", "v"}}, 1s)));
    // The close comes before the checks because the leave is the last request: once the server has
    // read it, a state report sent earlier has been read too, and `synced` is final.
    run_coro(io_, c->room->close());
    EXPECT_TRUE(leave.has_value());
    EXPECT_EQ(synced, resumed) << "a resumed session reports its state";
  }
}

TEST_F(RoomClientTest, ServerLeaveWithDisconnectEndsTheRoomWithItsReason) {
  // A server per reason, since the session ends for good each time.
  for (auto reason : {proto::ROOM_DELETED, proto::PARTICIPANT_REMOVED, proto::DUPLICATE_IDENTITY}) {
    LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
      co_await s.send(join_response());
      proto::SignalResponse bye;
      bye.mutable_leave()->set_action(proto::LeaveRequest::DISCONNECT);
      bye.mutable_leave()->set_reason(reason);
      co_await s.send(bye);
      // Waits for the client, so that it acts on the leave and not on a closed socket.
      co_await s.read();
    });
    auto c = connect(server);
    ASSERT_TRUE(c);
    auto events = until<Disconnected>(*c);
    // The two enums are compared by number: a reason in the public enum must have the value it has
    // on the wire.
    EXPECT_EQ(static_cast<int>(std::get<Disconnected>(events.back()).reason),
              static_cast<int>(reason));
    EXPECT_FALSE(run_coro(io_, c->events->next())) << "the stream ends after Disconnected";
    EXPECT_EQ(server.targets().size(), 1u) << "no reconnect after a disconnect";
  }
}

TEST_F(RoomClientTest, AResumeAnsweredWithALeaveEndsTheRoomUnlessTheStateWasLost) {
  // STATE_MISMATCH asks for a fresh join (see above); other reasons end it.
  for (auto reason : {proto::PARTICIPANT_REMOVED, proto::ROOM_DELETED}) {
    LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
      // The first connection carries no reconnect parameter: it gets its join and is then closed.
      // What follows is the answer to the resume.
      if (s.target().find("reconnect=1") == std::string::npos) {
        co_await s.send(join_response());
        co_return;  // the socket drops
      }
      proto::SignalResponse bye;
      bye.mutable_leave()->set_action(proto::LeaveRequest::DISCONNECT);
      bye.mutable_leave()->set_reason(reason);
      co_await s.send(bye);
    });
    auto c = connect(server);
    ASSERT_TRUE(c);
    auto events = until<Disconnected>(*c);
    EXPECT_EQ(static_cast<int>(std::get<Disconnected>(events.back()).reason),
              static_cast<int>(reason));
    // The first join and the resume; a third target would be a fresh join.
    EXPECT_EQ(server.targets().size(), 2u) << "no fresh join after being sent away";
  }
}

TEST_F(RoomClientTest, ServerNewsAboutOurTracksAndSubscriptions) {
  LoopbackSignalServer server(io_, [](ServerSession& s) -> asio::awaitable<void> {
    auto join = join_response();
    // Index 0 is bob, the one remote participant that join_response adds. His track has to be in
    // the join so that the failure sent next refers to a known track.
    auto* mic = join.mutable_join()->mutable_other_participants(0)->add_tracks();
    mic->set_sid("TR_bob");
    mic->set_type(proto::AUDIO);
    co_await s.send(join);
    proto::SignalResponse failed;
    failed.mutable_subscription_response()->set_track_sid("TR_bob");
    failed.mutable_subscription_response()->set_err(proto::SE_CODEC_UNSUPPORTED);
    co_await s.send(failed);
    while (auto request = co_await s.read()) {
      if (!request->has_add_track()) {
        continue;
      }
      auto published = track_published(request->add_track(), "TR_mine");
      // The publication's source is checked below, and track_published leaves it unset, so the
      // requested one is copied back.
      published.mutable_track_published()->mutable_track()->set_source(
          request->add_track().source());
      co_await s.send(published);
      proto::SignalResponse news;
      news.mutable_track_subscribed()->set_track_sid("TR_mine");
      co_await s.send(news);
      // A response holds one message at a time: setting this one clears the previous one, so the
      // same object can be sent again and again.
      news.mutable_mute()->set_sid("TR_mine");
      news.mutable_mute()->set_muted(true);
      co_await s.send(news);
      // The server's unmute must not switch the microphone on, which is what the enabled() check
      // below is about.
      news.mutable_mute()->set_muted(false);
      co_await s.send(news);
      news.mutable_track_unpublished()->set_track_sid("TR_mine");
      co_await s.send(news);
    }
  });
  auto c = connect(server);
  ASSERT_TRUE(c);
  auto failed = until<TrackSubscriptionFailed>(*c);
  // The error code from the wire reaches the user as text.
  EXPECT_EQ(std::get<TrackSubscriptionFailed>(failed.back()).error, "codec not supported");

  auto mic = c->room->create_audio_track("microphone");
  ASSERT_TRUE(mic) << mic.error().message;
  auto published = run_coro(
      io_, c->room->local_participant().publish_track(*mic, {.source = TrackSource::Microphone}));
  ASSERT_TRUE(published) << published.error().message;
  EXPECT_EQ(published->sid, "TR_mine");
  EXPECT_EQ(published->source, TrackSource::Microphone);
  // The unpublish is the last thing the server sends, so the events read up to it include the
  // publication and the subscription counted below.
  auto events = until<LocalTrackUnpublished>(*c);
  EXPECT_EQ(count<LocalTrackPublished>(events), 1);
  EXPECT_EQ(count<LocalTrackSubscribed>(events), 1);
  EXPECT_FALSE((*mic)->enabled())
      << "the server's mute switches the track off, and only the user switches it on again";
  // An unpublish by the server also removes the track from our own list.
  EXPECT_TRUE(c->room->local_participant().tracks().empty());
  run_coro(io_, c->room->close());
}

TEST_F(RoomClientTest, AddTrackAnnouncesTheVideoSizeAsOneLayer) {
  std::vector<proto::AddTrackRequest> adds;
  LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    while (auto request = co_await s.read()) {
      if (!request->has_add_track()) {
        continue;
      }
      adds.push_back(request->add_track());
      // The sids count up with the requests: TR_1 for the camera, TR_2 for the microphone.
      auto published = track_published(request->add_track(), "TR_" + std::to_string(adds.size()));
      co_await s.send(published);
    }
  });
  auto c = connect(server);
  ASSERT_TRUE(c);
  // A video track without a source is refused.
  EXPECT_FALSE(c->room->create_video_track("camera", nullptr));
  auto camera = c->room->create_video_track(
      "camera", std::make_shared<VideoSource>(VideoDimensions{1280, 720}, false));
  ASSERT_TRUE(camera) << camera.error().message;
  auto mic = c->room->create_audio_track("microphone");
  ASSERT_TRUE(mic);
  for (const auto& [track, source] :
       {std::pair{*camera, TrackSource::Camera}, std::pair{*mic, TrackSource::Microphone}}) {
    auto published =
        run_coro(io_, c->room->local_participant().publish_track(track, {.source = source}));
    ASSERT_TRUE(published) << published.error().message;
  }
  // publish_track returns after the server's answer, so both requests have been stored by now, in
  // the order of the loop.
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[0].type(), proto::VIDEO);
  EXPECT_EQ(adds[0].width(), 1280u);
  EXPECT_EQ(adds[0].height(), 720u);
  // A single layer of the full size, marked HIGH; no smaller ones are announced.
  ASSERT_EQ(adds[0].layers_size(), 1);
  EXPECT_EQ(adds[0].layers(0).quality(), proto::HIGH);
  EXPECT_EQ(adds[0].layers(0).width(), 1280u);
  EXPECT_EQ(adds[0].layers(0).height(), 720u);
  EXPECT_EQ(adds[1].type(), proto::AUDIO);
  // Audio has no size, so the width stays at the protobuf default of 0 and there are no layers.
  EXPECT_EQ(adds[1].width(), 0u);
  EXPECT_EQ(adds[1].layers_size(), 0);
  run_coro(io_, c->room->close());
}

TEST_F(RoomClientTest, AVideoSourceThatLearnsItsSizeUpdatesThePublishedTrack) {
  std::vector<proto::SignalRequest> requests;
  LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    while (auto request = co_await s.read()) {
      // Offers and candidates also arrive here. Leaving them out makes the count below exact: one
      // add and one update.
      if (request->has_add_track() || request->has_update_video_track()) {
        requests.push_back(*request);
      }
      if (request->has_add_track()) {
        auto published = track_published(request->add_track(), "TR_v");
        co_await s.send(published);
      }
    }
  });
  auto c = connect(server);
  ASSERT_TRUE(c);
  // The source has no size yet, so the track has to be announced with width 0 and corrected later.
  auto source = std::make_shared<VideoSource>(VideoDimensions{}, true);
  auto screen = c->room->create_video_track("screen", source);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(run_coro(io_, c->room->local_participant().publish_track(
                                *screen, {.source = TrackSource::ScreenShare})));
  VideoFrame frame{.width = 640, .height = 360};
  // I420 needs 640 x 360 = 230400 bytes of luma and 57600 for each of the two chroma planes,
  // 345600 together.
  frame.i420.resize(i420_size(640, 360), 16);
  // The first frame brings the size; the other two have the same one and must not cause further
  // updates.
  for (int i = 0; i < 3; ++i) {
    source->capture_frame(frame);
  }
  // The update is sent by work on the io_context, and no awaited call is driving it here.
  run_until([&] { return requests.size() >= 2; });
  ASSERT_EQ(requests.size(), 2u) << "one update, however many frames";
  EXPECT_EQ(requests[0].add_track().width(), 0u);
  const auto& update = requests[1].update_video_track();
  EXPECT_EQ(update.track_sid(), "TR_v");
  EXPECT_EQ(update.width(), 640u);
  EXPECT_EQ(update.height(), 360u);
  // Our own record of the publication has to learn the size too, not just the server.
  EXPECT_EQ(c->room->local_participant().tracks().at(0).width, 640u);
  run_coro(io_, c->room->close());
}

TEST_F(RoomClientTest, PublishedTracksArePublishedAgainAfterAFullReconnect) {
  int connections = 0;
  std::vector<std::string> cids;
  std::optional<std::string> muted_sid;
  LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
    // Copied because `connections` is shared and goes up when the second connection arrives,
    // perhaps before this coroutine is done with the first.
    int connection = ++connections;
    co_await s.send(join_response(connection == 1 ? "RM_1" : "RM_new"));
    while (auto request = co_await s.read()) {
      if (request->has_mute()) {
        muted_sid = request->mute().sid();
      }
      if (!request->has_add_track()) {
        continue;
      }
      cids.push_back(request->add_track().cid());
      auto published = track_published(request->add_track(), "TR_" + std::to_string(connection));
      co_await s.send(published);
      // The server asks for the reconnect once the track is published, so that there is something
      // to publish again. The second connection goes on reading.
      if (connection == 1) {
        proto::SignalResponse bye;
        bye.mutable_leave()->set_action(proto::LeaveRequest::RECONNECT);
        co_await s.send(bye);
        co_await s.read();
        co_return;
      }
    }
  });
  auto c = connect(server);
  ASSERT_TRUE(c);
  auto mic = c->room->create_audio_track("microphone");
  ASSERT_TRUE(mic);
  auto published = run_coro(
      io_, c->room->local_participant().publish_track(*mic, {.source = TrackSource::Microphone}));
  ASSERT_TRUE(published);
  EXPECT_EQ(published->sid, "TR_1");
  // Also uses up the LocalTrackPublished event of TR_1, so the next one found is that of the
  // second publication.
  until<Reconnected>(*c);
  auto events = until<LocalTrackPublished>(*c);
  EXPECT_EQ(std::get<LocalTrackPublished>(events.back()).publication.sid, "TR_2");
  ASSERT_EQ(cids.size(), 2u);
  EXPECT_EQ(cids[0], cids[1]) << "the same track, announced again";
  ASSERT_EQ(c->room->local_participant().tracks().size(), 1u);
  EXPECT_EQ(c->room->local_participant().tracks()[0].source, TrackSource::Microphone);

  // The caller's old sid still names the track.
  ASSERT_TRUE(c->room->local_participant().set_track_muted("TR_1", true));
  // The mute request goes out before the leave, so the server has it in hand when the close is
  // complete.
  run_coro(io_, c->room->close());
  // The caller said TR_1, and the client must put the current sid on the wire, because the new
  // session knows the track as TR_2.
  EXPECT_EQ(muted_sid, "TR_2");
}

// A track published while the publisher's offer is out is offered once that negotiation is
// over, also when the server's answer to it cannot be read.
TEST_F(RoomClientTest, ATrackPublishedDuringAFailedNegotiationIsOfferedAfterIt) {
  // Also numbers the sids: TR_1 for the camera and TR_2 for the microphone.
  int adds = 0;
  std::vector<std::string> offers;
  LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    bool answered = false;
    while (auto request = co_await s.read()) {
      if (request->has_add_track()) {
        ++adds;
        auto published = track_published(request->add_track(), "TR_" + std::to_string(adds));
        co_await s.send(published);
      }
      if (request->has_offer()) offers.push_back(request->offer().sdp());
      // The camera's offer stays unanswered until the second add arrives, so the microphone is
      // published while that negotiation is still open. The test does not depend on whether the
      // offer or the add is read first.
      if (!answered && adds == 2 && !offers.empty()) {
        // Once the microphone is on its way: the answer to the camera's offer comes late.
        answered = true;
        // Gives the client time to finish publishing the microphone before the answer comes. A
        // timer suspends this script alone; a sleep would stop the client too, as both share the
        // io_context.
        asio::steady_timer late(co_await asio::this_coro::executor, 300ms);
        co_await late.async_wait(asio::use_awaitable);
        proto::SignalResponse answer;
        answer.mutable_answer()->set_type("answer");
        // Cannot be parsed as SDP, so the negotiation ends in failure and the client must still go
        // on to the next offer.
        answer.mutable_answer()->set_sdp("not a session description");
        co_await s.send(answer);
      }
    }
  });
  auto c = connect(server);
  ASSERT_TRUE(c);
  auto camera = c->room->create_video_track(
      "camera", std::make_shared<VideoSource>(VideoDimensions{640, 360}, false));
  ASSERT_TRUE(camera);
  ASSERT_TRUE(run_coro(
      io_, c->room->local_participant().publish_track(*camera, {.source = TrackSource::Camera})));
  // The microphone must not be published before the first offer is out, or both tracks could share
  // it. No answer comes yet, because just one track has been added.
  run_until([&] { return !offers.empty(); });
  ASSERT_EQ(offers.size(), 1u);
  auto mic = c->room->create_audio_track("microphone");
  ASSERT_TRUE(mic);
  ASSERT_TRUE(run_coro(
      io_, c->room->local_participant().publish_track(*mic, {.source = TrackSource::Microphone})));
  // The wait of up to 2 s leaves room for the 300 ms delay of the answer.
  run_until([&] { return offers.size() >= 2; });
  ASSERT_EQ(offers.size(), 2u) << "the microphone waits for a negotiation that never comes";
  // The first offer has no audio section and the second has one, which shows that the microphone
  // missed the first and was offered in the next.
  EXPECT_EQ(offers[0].find("m=audio"), std::string::npos);
  EXPECT_NE(offers[1].find("m=audio"), std::string::npos);
  run_coro(io_, c->room->close());
}

TEST_F(RoomClientTest, JoinRetriesStopAtARefusedToken) {
  // The script does nothing and does not run: a refusal is sent before the WebSocket upgrade.
  LoopbackSignalServer server(io_, [](ServerSession&) -> asio::awaitable<void> { co_return; });
  struct Row {
    int status;
    std::size_t attempts;
  };
  // One server serves the three rows and its list of targets keeps growing, so each row counts
  // from where the last one ended: the totals are 1, 2 and 6.
  std::size_t before = 0;
  // A refused token, 401 or 403, ends the attempts at once, since trying again would not help.
  // With 503, the first attempt and the three retries make four.
  for (Row row : {Row{401, 1}, Row{403, 1}, Row{503, 4}}) {
    server.refuse_with(row.status, "no");
    auto c = connect(server, RoomOptions{.join_retries = 3});
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().status, row.status);
    EXPECT_EQ(server.targets().size() - before, row.attempts) << row.status;
    before = server.targets().size();
  }
}

}  // namespace
}  // namespace livekit
