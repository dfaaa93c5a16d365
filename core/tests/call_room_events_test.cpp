// What the engine makes of room events: the event the desktop gets for each kind, the rejoin
// rule of every disconnect reason, and the bookkeeping of remote tracks.
#include "core/call/room_events.h"

#include <gtest/gtest.h>

#include "core/call/member_events.h"
#include "platform/livekit/testing/fake_tracks.h"

namespace orvix_core::call {
namespace {

using livekit::TrackKind;
using livekit::TrackPublication;
using livekit::TrackSource;

// Feeds hand-made room events to the engine's mapping and bookkeeping functions, with no room and
// no running engine. The mapping tests pass one event in and look only at the returned engine
// event, while the bookkeeping test applies a series of events to one EngineStateCell and reads
// its maps under the lock. The last test turns attributes into a snapshot and the snapshot into
// member events. The helpers build the publications and fake tracks that these events carry.
TrackPublication publication(std::string sid, TrackKind kind, TrackSource source,
                             bool muted = false) {
  return {.sid = std::move(sid), .kind = kind, .source = source, .muted = muted};
}

// Returned as a pointer to the base class, the type the events carry, so a test can later check
// that the very same object was handed on.
std::shared_ptr<livekit::RemoteTrack> track(TrackKind kind, std::string sid) {
  return std::make_shared<livekit::testing::FakeRemoteTrack>(kind, std::move(sid));
}

// Muted on purpose. The subscription case has to take its true from this flag, while the unmuted
// case expects false although the flag still says true, so there the kind of the event decides.
const auto kMic = publication("TR_m", TrackKind::Audio, TrackSource::Microphone, true);
const auto kCamera = publication("TR_c", TrackKind::Video, TrackSource::Camera);
const auto kScreen = publication("TR_s", TrackKind::Video, TrackSource::ScreenShare);
const auto kScreenAudio = publication("TR_a", TrackKind::Audio, TrackSource::ScreenShareAudio);

TEST(CallRoomEvents, EachRoomEventGivesAtMostOneEngineEvent) {
  const auto camera_track = track(TrackKind::Video, "TR_c");
  struct Case {
    const char* name;
    livekit::RoomEvent room_event;
    // The numbers in the table are positions in the EngineEvent variant, for example 3 for
    // MemberJoined and 8 for MemberMuted. Adding or moving an alternative ahead of them means
    // changing the table too.
    std::optional<std::size_t> kind;  // the engine event's index, none for no event
    // Does nothing unless a case replaces it, so a case without its own check is compared by index
    // alone.
    std::function<void(const EngineEvent&)> check = [](const EngineEvent&) {};
  };
  const Case cases[] = {
      {"joined", livekit::ParticipantConnected{{.identity = "bob", .name = "Bob"}}, 3,
       [](const EngineEvent& e) { EXPECT_EQ(std::get<event::MemberJoined>(e).name, "Bob"); }},
      {"left",
       livekit::ParticipantDisconnected{{.identity = "bob"},
                                        livekit::DisconnectReason::ParticipantRemoved},
       4,
       [](const EngineEvent& e) {
         EXPECT_EQ(std::get<event::MemberLeft>(e).reason, "ParticipantRemoved");
       }},
      {"camera subscribed", livekit::TrackSubscribed{"bob", kCamera, camera_track}, 5,
       [&](const EngineEvent& e) {
         const auto& v = std::get<event::VideoStarted>(e);
         EXPECT_EQ(v.track_key, "TR_c");
         // Compares pointers: the event must carry the subscribed track itself.
         EXPECT_EQ(v.track, camera_track);
         EXPECT_FALSE(v.screen);
       }},
      {"screen subscribed", livekit::TrackSubscribed{"bob", kScreen, nullptr}, 5,
       [](const EngineEvent& e) { EXPECT_TRUE(std::get<event::VideoStarted>(e).screen); }},
      {"microphone subscribed: its muted flag", livekit::TrackSubscribed{"bob", kMic, nullptr}, 8,
       [](const EngineEvent& e) { EXPECT_TRUE(std::get<event::MemberMuted>(e).muted); }},
      {"other audio subscribed", livekit::TrackSubscribed{"bob", kScreenAudio, nullptr}, {}},
      {"video unsubscribed", livekit::TrackUnsubscribed{"bob", kScreen, nullptr}, 6},
      {"audio unsubscribed", livekit::TrackUnsubscribed{"bob", kMic, nullptr}, {}},
      {"microphone unpublished", livekit::TrackUnpublished{"bob", kMic}, 8,
       [](const EngineEvent& e) { EXPECT_TRUE(std::get<event::MemberMuted>(e).muted); }},
      {"camera unpublished", livekit::TrackUnpublished{"bob", kCamera}, {}},
      {"remote microphone muted", livekit::TrackMuted{"bob", kMic, false}, 8,
       [](const EngineEvent& e) { EXPECT_TRUE(std::get<event::MemberMuted>(e).muted); }},
      {"remote microphone unmuted", livekit::TrackUnmuted{"bob", kMic, false}, 8,
       [](const EngineEvent& e) { EXPECT_FALSE(std::get<event::MemberMuted>(e).muted); }},
      {"our own microphone muted", livekit::TrackMuted{"me", kMic, true}, {}},
      {"a remote camera muted", livekit::TrackMuted{"bob", kCamera, false}, {}},
      {"speakers", livekit::ActiveSpeakersChanged{{"me", "bob"}}, 7,
       [](const EngineEvent& e) {
         EXPECT_EQ(std::get<event::ActiveSpeakers>(e).identities,
                   (std::vector<std::string>{"me", "bob"}));
       }},
      {"disconnected", livekit::Disconnected{livekit::DisconnectReason::RoomDeleted}, 2},
      {"attributes", livekit::AttributesChanged{"bob", false, {{"orvix.away", "1"}}, {}}, {}},
      {"data", livekit::DataReceived{}, {}},
      {"reconnecting", livekit::Reconnecting{}, {}},
      {"reconnected", livekit::Reconnected{}, {}},
      {"sid", livekit::RoomSidChanged{"RM_1"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mapped = room_event_to_engine_event(c.room_event);
    // Ends the test on a mismatch, so the index below is read only when both sides have a value.
    ASSERT_EQ(mapped.has_value(), c.kind.has_value());
    if (!mapped) continue;
    EXPECT_EQ(mapped->index(), *c.kind);
    // The checks use std::get, which throws when the event is of another kind. The index
    // comparison before it does not stop the case, so a wrong kind shows up as both failures.
    c.check(*mapped);
  }
}

TEST(CallRoomEvents, EveryDisconnectReasonHasItsRejoinRule) {
  // The position in the table is the wire number: entry 4 is ParticipantRemoved, which must not
  // rejoin, and entry 14 is ConnectionTimeout, which must. The order therefore matters, and a new
  // reason belongs at the position of its number.
  const std::pair<std::string_view, bool> table[] = {
      {"UnknownReason", true},  {"ClientInitiated", false},    {"DuplicateIdentity", false},
      {"ServerShutdown", true}, {"ParticipantRemoved", false}, {"RoomDeleted", false},
      {"StateMismatch", true},  {"JoinFailure", true},         {"Migration", true},
      {"SignalClose", true},    {"RoomClosed", false},         {"UserUnavailable", false},
      {"UserRejected", false},  {"SipTrunkFailure", false},    {"ConnectionTimeout", true},
      {"MediaFailure", true},   {"AgentError", false},
  };
  for (int wire = 0; wire < static_cast<int>(std::size(table)); ++wire) {
    const auto reason = livekit::disconnect_reason_from_wire(wire);
    auto mapped = room_event_to_engine_event(livekit::Disconnected{reason});
    ASSERT_TRUE(mapped);
    const auto& gone = std::get<event::Disconnected>(*mapped);
    EXPECT_EQ(gone.reason, table[wire].first);
    EXPECT_EQ(gone.rejoin, table[wire].second) << gone.reason;
  }
}

TEST(CallRoomEvents, TrackBookkeepingFollowsTheCurrentCallOnly) {
  EngineStateCell cell;
  const std::uint64_t generation = 7;
  {
    auto lock = cell.lock();
    // Events are applied only when they carry this number, so it has to be set before the first
    // one.
    cell.state().call_generation = generation;
  }
  const auto mic = track(TrackKind::Audio, "TR_m");
  // Same sid and member as kCamera but with a width, so the two subscriptions share a key and can
  // still be told apart.
  auto newer_camera = kCamera;
  newer_camera.width = 640;
  track_room_event(cell, generation, livekit::TrackSubscribed{"bob", kCamera, nullptr});
  track_room_event(cell, generation, livekit::TrackSubscribed{"bob", newer_camera, nullptr});
  track_room_event(cell, generation, livekit::TrackSubscribed{"bob", kMic, mic});
  track_room_event(cell, generation, livekit::TrackSubscribed{"bob", kScreenAudio, nullptr});
  // Carries generation 6 while the state is at 7, as an event of an earlier call would. If it were
  // accepted, carol's screen would make a second video entry.
  track_room_event(cell, generation - 1, livekit::TrackSubscribed{"carol", kScreen, nullptr});
  {
    auto lock = cell.lock();
    const auto& state = cell.state();
    ASSERT_EQ(state.remote_video.size(), 1u) << "one entry per key; late events change nothing";
    // Bob's camera was subscribed twice under one key. The width of 640 shows that the second
    // publication replaced the first instead of being dropped as a duplicate.
    EXPECT_EQ(state.remote_video.begin()->second.width, 640u) << "the newer publication";
    ASSERT_EQ(state.remote_audio.size(), 1u) << "only microphones";
    EXPECT_EQ(state.remote_audio.begin()->second, mic);
  }

  // A voice task left behind by its track goes with it.
  runtime::AbortHandle voice;
  {
    auto lock = cell.lock();
    // The key must name the same member and track sid as the unsubscription below, or the entry
    // would stay.
    cell.state().voice_tasks.emplace(MemberTrack{"bob", "TR_m"}, voice);
  }
  track_room_event(cell, generation, livekit::TrackUnsubscribed{"bob", kMic, mic});
  {
    auto lock = cell.lock();
    EXPECT_TRUE(cell.state().remote_audio.empty());
    EXPECT_TRUE(cell.state().voice_tasks.empty());
    // Removing the microphone must leave bob's camera alone.
    EXPECT_EQ(cell.state().remote_video.size(), 1u);
  }
  // Puts the microphone back so that both maps hold an entry before the disconnection; otherwise
  // the check for empty audio would prove nothing.
  track_room_event(cell, generation, livekit::TrackSubscribed{"bob", kMic, mic});
  track_room_event(cell, generation, livekit::Disconnected{});
  auto lock = cell.lock();
  EXPECT_TRUE(cell.state().remote_video.empty());
  EXPECT_TRUE(cell.state().remote_audio.empty());
}

TEST(CallRoomEvents, AttributeSnapshotHoldsTheFourKeys) {
  // One wanted key, one unknown key and three wanted keys missing: the unknown one is dropped and
  // the missing ones are filled with an empty value.
  const auto snapshot = attribute_snapshot({{"orvix.away", "1"}, {"other", "x"}});
  EXPECT_EQ(snapshot, (livekit::AttributeMap{{"orvix.away", "1"},
                                             {"yantcall.can_transcribe", ""},
                                             {"yantcall.recording", ""},
                                             {"yantcall.transcribing", ""}}));
  // Fed back as changes, every key reports, a missing one as cleared.
  const auto events = member_attribute_events("bob", &snapshot, {});
  ASSERT_EQ(events.size(), 4u);
  // The events have an order of their own, with recording first and away last. The empty recording
  // value reads as off, and the "1" of orvix.away as away.
  EXPECT_FALSE(std::get<event::MemberRecording>(events[0]).on);
  EXPECT_TRUE(std::get<event::MemberAway>(events[3]).away);
}

}  // namespace
}  // namespace orvix_core::call
