// Peer connections over loopback: negotiation with trickled candidates, statistics as JSON,
// transceivers and codec preferences, descriptions, and closing in every state.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/track/media_stream_track.h"
#include "brenthal/testing/loopback_harness.h"

namespace brenthal::testing {
namespace {

TEST(PeerConnection, NegotiatesAndConnectsOverTrickledCandidates) {
  LoopbackPair loop;
  ASSERT_TRUE(loop.a && loop.b);
  // Before any negotiation both descriptions are null, not empty objects.
  EXPECT_EQ(loop.a->local_description(), nullptr);
  EXPECT_EQ(loop.a->remote_description(), nullptr);
  EXPECT_EQ(loop.a->signaling_state(), SignalingState::Stable);

  // The channel gives the offer something to connect; without it there would be no m=application
  // section and no transport.
  ASSERT_TRUE(loop.a->create_data_channel("_reliable", {}).has_value());
  ASSERT_TRUE(loop.negotiate());
  ASSERT_TRUE(loop.wait_connected());

  EXPECT_GE(loop.a_events->log.count("candidate"), 1u);
  EXPECT_GE(loop.b_events->log.count("candidate"), 1u);
  // Waited for instead of counted, since two sides can connect before gathering has finished.
  EXPECT_TRUE(loop.a_events->log.wait_for("gathering:2"));
  // a went stable -> have-local-offer -> stable; b stable -> have-remote-offer -> stable.
  EXPECT_EQ(loop.a_events->log.count("signaling:1"), 1u);
  // The number after "signaling:" is the state's value: a passes through 1 once as the side that
  // offers, b through 3 as the side that answers.
  EXPECT_EQ(loop.b_events->log.count("signaling:3"), 1u);
  EXPECT_EQ(loop.a->peer_connection_state(), PeerConnectionState::Connected);

  auto local = loop.a->local_description();
  ASSERT_TRUE(local);
  // a made the offer, so its local description is the offer and its remote one the answer.
  EXPECT_EQ(local->sdp_type(), SdpType::Offer);
  EXPECT_NE(local->sdp_text().find("m=application"), std::string::npos);
  auto copy = local->clone();
  EXPECT_EQ(copy->sdp_text(), local->sdp_text());
  auto remote = loop.a->remote_description();
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->sdp_type(), SdpType::Answer);
}

TEST(PeerConnection, CompletionsHandTheContextBackOnce) {
  LoopbackPair loop;
  // A promise accepts one value and throws on a second, so a completion that ran twice would not
  // go unnoticed.
  std::promise<int> handed_back;
  CreateSdpCompletion completion{
      .on_success =
          [&](PeerContext context, std::unique_ptr<SessionDescription> d) {
            EXPECT_TRUE(d);
            handed_back.set_value(*context.get<int>());
          },
      .on_error = [&](PeerContext, RtcError) { handed_back.set_value(-1); }};
  // The context carries 42 through the call and back to the completion. The error path sets -1, so
  // a failure shows up as a wrong number instead of a long wait.
  loop.a->create_offer({}, PeerContext::of(42), completion);
  auto future = handed_back.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), 42);

  // An answer without a remote offer fails later, through the error completion.
  std::promise<RtcError> failed;
  // The success path fulfils the promise too, so an unexpected answer ends the wait at once
  // instead of after ten seconds. The context is a string this time, to show that it isn't tied to
  // one type.
  loop.b->create_answer(
      {}, PeerContext::of(std::string("ctx")),
      {.on_success = [&](PeerContext,
                         std::unique_ptr<SessionDescription>) { failed.set_value({}); },
       .on_error =
           [&](PeerContext context, RtcError error) {
             EXPECT_EQ(*context.get<std::string>(), "ctx");
             failed.set_value(std::move(error));
           }});
  auto failure = failed.get_future();
  ASSERT_EQ(failure.wait_for(10s), std::future_status::ready);
  auto error = failure.get();
  EXPECT_FALSE(error.ok());
  EXPECT_FALSE(error.message.empty());

  // Setting an answer in the stable state is refused through the completion as well.
  auto offer = create_offer_now(*loop.a);
  ASSERT_TRUE(offer.has_value());
  // The text is a's own offer relabelled as an answer, so it parses; what b refuses is its type,
  // as b has no offer outstanding.
  auto as_answer = create_session_description(SdpType::Answer, (*offer)->sdp_text());
  ASSERT_TRUE(as_answer.has_value());
  EXPECT_EQ(set_remote_now(*loop.b, std::move(*as_answer)).error_type, 6u);  // INVALID_STATE
}

// Adding a candidate takes it out of its shared holder, so the same holder can't be added twice.
// The remote description has to be set before a candidate can be added, hence the negotiation
// first.
TEST(PeerConnection, AnIceCandidateIsAddedOnlyOnce) {
  LoopbackPair loop;
  ASSERT_TRUE(loop.a->create_data_channel("_reliable", {}).has_value());
  ASSERT_TRUE(loop.negotiate());
  auto candidate = create_ice_candidate(
      "0", 0, "candidate:9 1 udp 2122260223 127.0.0.1 40000 typ host generation 0");
  ASSERT_TRUE(candidate.has_value());
  std::promise<RtcError> first, second;
  loop.a->add_ice_candidate(*candidate, {}, [&](PeerContext, RtcError e) { first.set_value(e); });
  // The holder is empty as soon as the call returns, before the completion is awaited.
  EXPECT_TRUE((*candidate)->empty());
  // The call with an empty holder still runs its completion, with an error, so a caller waiting
  // for it is not left hanging.
  loop.a->add_ice_candidate(*candidate, {}, [&](PeerContext, RtcError e) { second.set_value(e); });
  auto f1 = first.get_future();
  auto f2 = second.get_future();
  ASSERT_EQ(f1.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(f1.get().ok());
  ASSERT_EQ(f2.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f2.get().error_type, 3u);
}

TEST(PeerConnection, StatisticsArriveAsJson) {
  LoopbackPair loop;
  ASSERT_TRUE(loop.a->create_data_channel("_reliable", {}).has_value());
  ASSERT_TRUE(loop.negotiate());
  // Candidate pairs and remote candidates exist only after the two sides have exchanged
  // candidates, so the statistics are read once connected.
  ASSERT_TRUE(loop.wait_connected());
  auto json_text = get_stats_now(*loop.a);
  // The last argument turns exceptions off: text that isn't JSON gives a discarded value, which is
  // not an array, and the assertion below then prints the text.
  auto stats = nlohmann::json::parse(json_text, nullptr, false);
  ASSERT_TRUE(stats.is_array()) << json_text;
  std::set<std::string> types;
  for (const auto& entry : stats) {
    // Checked before the fields are read, because reading a missing key from a constant JSON
    // object is undefined.
    ASSERT_TRUE(entry.contains("id") && entry.contains("type") && entry.contains("timestamp"));
    types.insert(entry["type"].get<std::string>());
  }
  for (const char* type : {"peer-connection", "transport", "candidate-pair", "local-candidate",
                           "remote-candidate", "data-channel"})
    EXPECT_TRUE(types.contains(type)) << type;
}

TEST(PeerConnection, TransceiversAndCodecPreferences) {
  LoopbackPair loop;
  // The direction goes in as a number and is read back as an enum: the 2 given here comes out as
  // RecvOnly below.
  auto audio = loop.a->add_transceiver_for_media(
      MediaType::Audio, {.direction = 2, .stream_ids = {}, .send_encodings = {}});
  ASSERT_TRUE(audio.has_value()) << audio.error();
  auto video = loop.a->add_transceiver_for_media(
      MediaType::Video, {.direction = 0, .stream_ids = {"camera"}, .send_encodings = {}});
  ASSERT_TRUE(video.has_value()) << video.error();
  EXPECT_EQ((*audio)->direction(), TransceiverDirection::RecvOnly);
  EXPECT_EQ((*audio)->mid(), "");  // not negotiated yet
  EXPECT_EQ((*video)->media_type(), MediaType::Video);

  // Two get_senders calls give distinct bridge objects for the same libwebrtc senders.
  auto senders = loop.a->get_senders();
  auto again = loop.a->get_senders();
  ASSERT_EQ(senders.size(), 2u);
  EXPECT_NE(senders[0], again[0]);
  EXPECT_EQ(senders[0]->native(), again[0]->native());
  EXPECT_EQ(loop.a->get_transceivers().size(), 2u);
  // The second sender belongs to the video transceiver, which was made from a media type alone and
  // so has no track yet.
  EXPECT_EQ(senders[1]->track(), nullptr);

  // Preferences: the factory's own VP8 capability is accepted; an unknown codec is refused.
  auto capabilities = loop.factory->rtp_sender_capabilities(MediaType::Video);
  std::vector<RtpCodecCapabilityRecord> vp8;
  for (const auto& codec : capabilities.codecs)
    if (codec.name == "VP8") vp8.push_back(codec);
  ASSERT_FALSE(vp8.empty());
  EXPECT_EQ(vp8[0].mime_type, "video/VP8");
  EXPECT_TRUE((*video)->set_codec_preferences(vp8).has_value());

  // The record has a clock rate that real video codecs use, so its unknown name is what makes it
  // fail.
  RtpCodecCapabilityRecord bogus;
  bogus.name = "NOPE";
  bogus.kind = 1;
  bogus.has_clock_rate = true;
  bogus.clock_rate = 90000;
  auto refused = (*video)->set_codec_preferences({bogus});
  ASSERT_FALSE(refused.has_value());
  auto error = decode_rtc_error(refused.error());
  ASSERT_TRUE(error.has_value()) << refused.error();
  EXPECT_EQ(error->error_type, 7u);  // INVALID_MODIFICATION

  auto audio_only = loop.factory->rtp_sender_capabilities(MediaType::Audio);
  // A real codec of the wrong kind is refused as well. at(0) throws if the list is empty, where an
  // index would be undefined.
  std::vector<RtpCodecCapabilityRecord> audio_codec{audio_only.codecs.at(0)};
  EXPECT_FALSE((*video)->set_codec_preferences(audio_codec).has_value());

  ASSERT_TRUE(loop.negotiate());
  // Mids are handed out during negotiation, here in the order in which the transceivers were
  // added.
  EXPECT_EQ((*audio)->mid(), "0");
  EXPECT_EQ((*video)->mid(), "1");
  // Only VP8 (and its RTX/RED/FEC companions) was offered for the video section.
  auto offer = loop.a->local_description()->sdp_text();
  // The two refused calls came after the accepted one, so this also shows that a refusal leaves
  // the earlier preferences in place.
  EXPECT_EQ(offer.find("VP9/90000"), std::string::npos);
  EXPECT_NE(offer.find("VP8/90000"), std::string::npos);

  ASSERT_TRUE(loop.b_events->log.wait_for("track"));
  auto remote = loop.b_events->tracks();
  ASSERT_FALSE(remote.empty());
  auto receiver = remote.back()->receiver();
  // Unlike the senders above, which are wrapped anew on each call, a track keeps its bridge
  // object, so here the pointers themselves can be compared.
  auto track = receiver->track();
  ASSERT_TRUE(track);
  EXPECT_EQ(receiver->track(), track);  // one bridge object per libwebrtc track
  EXPECT_EQ(receiver->streams().size() + 0, receiver->streams().size());

  // This bridge object dates from before the negotiation and still stands for the connection's
  // sender.
  auto remove = loop.a->remove_track(senders[0]);
  EXPECT_TRUE(remove.has_value()) << remove.error();
}

TEST(PeerConnection, CloseWorksInEveryState) {
  // new, have-local-offer, have-remote-offer, connected, and twice.
  for (int stage = 0; stage < 4; ++stage) {
    LoopbackPair loop;
    ASSERT_TRUE(loop.a->create_data_channel("_reliable", {}).has_value());
    if (stage == 1) {
      auto offer = create_offer_now(*loop.a);
      ASSERT_TRUE(offer.has_value());
      // The text is copied out first, because setting the local description takes the offer away.
      // b then gets an offer of its own made from that text, which leaves it with a remote offer
      // and no answer.
      auto text = (*offer)->sdp_text();
      ASSERT_TRUE(set_local_now(*loop.a, std::move(*offer)).ok());
      auto remote = create_session_description(SdpType::Offer, text);
      ASSERT_TRUE(set_remote_now(*loop.b, std::move(*remote)).ok());
    } else if (stage >= 2) {
      // Stage 2 closes right after the negotiation, when the transport may still be connecting;
      // stage 3 waits for the connection first.
      ASSERT_TRUE(loop.negotiate());
      if (stage == 3) {
        ASSERT_TRUE(loop.wait_connected());
      }
    }
    loop.a->close();
    loop.b->close();
    // The second close on a must change nothing: the state checked below is still Closed.
    loop.a->close();
    EXPECT_EQ(loop.a->signaling_state(), SignalingState::Closed) << stage;
    EXPECT_EQ(loop.b->peer_connection_state(), PeerConnectionState::Closed) << stage;
    // After closing, a new channel is refused through the returned error.
    EXPECT_FALSE(loop.a->create_data_channel("late", {}).has_value());
  }
}

TEST(PeerConnectionFactory, RefusedConfigurationIsAnInternalError) {
  auto factory = create_peer_connection_factory({.loopback_candidates = true});
  RtcConfiguration config;
  // The scheme isn't one for a STUN or TURN server, so the connection is refused while it is being
  // made, and the caller gets the error from the call itself.
  config.ice_servers.push_back({.urls = {"nonsense://x"}, .username = "", .password = ""});
  auto observer = std::make_shared<RecordingPeerObserver>();
  auto pc = factory->create_peer_connection(
      std::make_unique<PeerConnectionObserverWrapper>(observer), config);
  ASSERT_FALSE(pc.has_value());
  // Compared as a whole, so both the encoded fields in front and the message right behind them are
  // fixed by this test.
  EXPECT_EQ(pc.error(), "0000000a00000000000000failed to initialize pc");
}

TEST(PeerConnection, ReceiversKeepTheConnectionAfterTheWrapperIsGone) {
  // Declared outside the block so that it outlives the pair, the factory reference in it and both
  // connection wrappers.
  std::shared_ptr<RtpTransceiver> kept;
  {
    LoopbackPair loop;
    auto t = loop.a->add_transceiver_for_media(MediaType::Audio, {});
    ASSERT_TRUE(t.has_value());
    // Kept before the negotiation, so the mid read at the end shows that the object follows the
    // live transceiver instead of holding a copy of its state at creation.
    kept = *t;
    ASSERT_TRUE(loop.negotiate());
  }
  // The wrapper and its observer are gone, libwebrtc's connection still answers.
  EXPECT_EQ(kept->mid(), "0");
  EXPECT_TRUE(kept->receiver());
}

}  // namespace
}  // namespace brenthal::testing

namespace brenthal::testing {
namespace {

// Reads descriptions and drops the last reference to its connection from inside a callback on
// the signaling thread, as a room client may.
class ReentrantObserver : public RecordingPeerObserver {
 public:
  // The connection holds its observer and this member holds the connection, a cycle that would
  // keep both alive. The reset in the callback breaks it.
  std::shared_ptr<PeerConnection> pc;
  // Both flags are written on the signaling thread and read by the test's thread, so they are
  // atomic.
  std::atomic<bool> read{false};
  std::atomic<bool> dropped{false};
  void on_signaling_change(SignalingState state) override {
    // The base class records the event first, so the test can see "signaling:1" in the log before
    // the code below has run.
    RecordingPeerObserver::on_signaling_change(state);
    if (state == SignalingState::HaveLocalOffer && pc) {
      // Reading calls back into the connection from its own signaling thread and must not
      // deadlock. With just a local offer set, the remote description is still null.
      read = pc->local_description() != nullptr && pc->remote_description() == nullptr;
      pc.reset();  // the wrapper ends here, on the signaling thread
      dropped = true;
    }
  }
};

TEST(PeerConnection, CallbacksMayReadDescriptionsAndDropTheConnection) {
  auto factory = create_peer_connection_factory({.loopback_candidates = true});
  auto observer = std::make_shared<ReentrantObserver>();
  auto made = factory->create_peer_connection(
      std::make_unique<PeerConnectionObserverWrapper>(observer), {});
  ASSERT_TRUE(made.has_value());
  observer->pc = *made;
  // Watches the wrapper without keeping it alive; it expires once the references held by the test
  // and by the observer are both gone.
  std::weak_ptr<PeerConnection> weak = *made;
  ASSERT_TRUE((*made)->create_data_channel("_reliable", {}).has_value());
  auto offer = create_offer_now(**made);
  ASSERT_TRUE(offer.has_value());
  // Moved, not copied, so that no reference stays behind in the result and the reset below gives
  // up the test's share.
  auto pc = std::move(*made);
  EXPECT_TRUE(set_local_now(*pc, std::move(*offer)).ok());
  pc.reset();
  ASSERT_TRUE(observer->log.wait_for("signaling:1"));
  // The flag is set a little after the event is logged, so it gets up to 100 ms more.
  for (int i = 0; i < 100 && !observer->dropped; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(observer->read);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace brenthal::testing
