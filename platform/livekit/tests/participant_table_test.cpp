// Server announcements to room events: arrivals, departures with reasons,
// attribute diffs, track changes, stale records and speaker deltas.
#include "platform/livekit/participant_table.h"

#include <gtest/gtest.h>

namespace livekit {
namespace {

// The sid follows from the identity ("bob" gives "PA_bob"), so records built here belong to the
// same session unless a test sets another sid. Within a session, the version must rise for a
// record to count.
proto::ParticipantInfo info(std::string identity, uint32_t version,
                            std::map<std::string, std::string> attributes = {}) {
  proto::ParticipantInfo p;
  p.set_identity(identity);
  p.set_sid("PA_" + identity);
  p.set_name(identity + " name");
  p.set_version(version);
  p.set_state(proto::ParticipantInfo::ACTIVE);
  for (const auto& [k, v] : attributes) {
    (*p.mutable_attributes())[k] = v;
  }
  return p;
}

// The returned track is owned by `p` and is valid as long as `p` holds it.
proto::TrackInfo* add_mic(proto::ParticipantInfo& p, std::string sid, bool muted = false) {
  auto* track = p.add_tracks();
  track->set_sid(sid);
  track->set_type(proto::AUDIO);
  track->set_source(proto::MICROPHONE);
  track->set_muted(muted);
  return track;
}

class ParticipantTableTest : public ::testing::Test {
 protected:
  // Leaves alice as the local participant and bob as the one remote, both at version 1. The
  // `false` marks a first join; FullReconnectAnnouncesTheDifferences passes `true`.
  void SetUp() override {
    google::protobuf::RepeatedPtrField<proto::ParticipantInfo> others;
    *others.Add() = info("bob", 1, {{"orvix.away", "1"}});
    table_.reset(info("alice", 1), others, false, events_);
    ASSERT_TRUE(events_.empty()) << "a first join announces nobody";
  }

  // Clears the events first, so the result holds just what this record caused. It is a copy, and
  // later calls do not change it.
  std::vector<RoomEvent> apply(const proto::ParticipantInfo& p) {
    events_.clear();
    table_.apply(p, events_);
    return events_;
  }

  ParticipantTable table_;
  std::vector<RoomEvent> events_;
};

TEST_F(ParticipantTableTest, ArrivalsComeBeforeTheirTracksAndDeparturesAfter) {
  auto carol = info("carol", 1);
  add_mic(carol, "TR_c");
  auto events = apply(carol);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ParticipantConnected>(events[0]).participant.identity, "carol");
  EXPECT_EQ(std::get<TrackPublished>(events[1]).publication.source, TrackSource::Microphone);
  EXPECT_EQ(table_.find_track("TR_c")->first, "carol");

  // The departure still lists the track, yet the track must be reported as unpublished, and before
  // its owner goes, so that a listener can still look the owner up.
  auto gone = info("carol", 2);
  add_mic(gone, "TR_c");
  gone.set_state(proto::ParticipantInfo::DISCONNECTED);
  gone.set_disconnect_reason(proto::DUPLICATE_IDENTITY);
  events = apply(gone);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<TrackUnpublished>(events[0]).publication.sid, "TR_c");
  EXPECT_EQ(std::get<ParticipantDisconnected>(events[1]).reason,
            DisconnectReason::DuplicateIdentity);
  EXPECT_FALSE(table_.remote().contains("carol"));
  EXPECT_TRUE(apply(gone).empty()) << "a second departure says nothing";
}

TEST_F(ParticipantTableTest, ANewSessionOfAnIdentityOutlivesTheOldOnesDeparture) {
  // bob is held at version 7 of session PA_bob; he rejoins as PA_bob2, whose
  // versions start again, and the server tells of the old session's end last.
  apply(info("bob", 7, {{"orvix.away", "1"}}));
  auto again = info("bob", 1, {{"orvix.away", "1"}, {"orvix.camera", "1"}});
  again.set_sid("PA_bob2");
  auto events = apply(again);
  ASSERT_EQ(events.size(), 1u) << "the new session's record is not stale";
  // The new session is compared with the record of the old one: "orvix.away" is the same in both
  // and stays out, and bob neither leaves nor arrives.
  EXPECT_EQ(std::get<AttributesChanged>(events[0]).changed, (AttributeMap{{"orvix.camera", "1"}}));
  // Version 8 is above the 1 now held, so the version alone would let this departure through. The
  // sid decides: PA_bob is no longer the session in the table.
  auto old_gone = info("bob", 8);
  old_gone.set_state(proto::ParticipantInfo::DISCONNECTED);
  old_gone.set_disconnect_reason(proto::DUPLICATE_IDENTITY);
  EXPECT_TRUE(apply(old_gone).empty());
  ASSERT_TRUE(table_.remote().contains("bob"));
  EXPECT_EQ(table_.remote().at("bob").sid, "PA_bob2");

  // The same kind of record does remove bob once it carries the sid of the session held.
  again.set_version(2);
  again.set_state(proto::ParticipantInfo::DISCONNECTED);
  events = apply(again);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ParticipantDisconnected>(events[0]));
}

TEST_F(ParticipantTableTest, AttributeChangesCarryOnlyTheChangedKeys) {
  auto events = apply(info("bob", 2, {{"yantcall.recording", "screen"}}));
  ASSERT_EQ(events.size(), 1u);
  const auto& changed = std::get<AttributesChanged>(events[0]);
  EXPECT_FALSE(changed.local);
  // bob had "orvix.away" and the new record lacks it. A removed key is reported with an empty
  // value, so `changed` has two keys while `attributes`, the state afterwards, has one.
  EXPECT_EQ(changed.changed, (AttributeMap{{"orvix.away", ""}, {"yantcall.recording", "screen"}}));
  EXPECT_EQ(changed.attributes, (AttributeMap{{"yantcall.recording", "screen"}}));

  EXPECT_TRUE(apply(info("bob", 1, {{"orvix.away", "1"}})).empty()) << "older record dropped";
  // Newer than version 2 but with the same content: accepted, and nothing to tell.
  EXPECT_TRUE(apply(info("bob", 3, {{"yantcall.recording", "screen"}})).empty());

  // Our own record takes the same path as a remote one and differs by the `local` flag.
  events = apply(info("alice", 2, {{"yantcall.transcribing", "alice@17"}}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::get<AttributesChanged>(events[0]).local);
  EXPECT_EQ(table_.local().attributes.at("yantcall.transcribing"), "alice@17");
}

// One record is changed step by step. Its version goes up each time, from 2 to 5, because
// otherwise it would be dropped as stale.
TEST_F(ParticipantTableTest, TrackChangesBecomeEvents) {
  auto bob = info("bob", 2, {{"orvix.away", "1"}});
  add_mic(bob, "TR_1");
  // at(0) throws on an empty list, so a missing event fails the test instead of reading past the
  // end.
  EXPECT_TRUE(std::holds_alternative<TrackPublished>(apply(bob).at(0)));
  bob.set_version(3);
  bob.mutable_tracks(0)->set_muted(true);
  EXPECT_TRUE(std::get<TrackMuted>(apply(bob).at(0)).publication.muted);
  bob.set_version(4);
  bob.mutable_tracks(0)->set_muted(false);
  EXPECT_TRUE(std::holds_alternative<TrackUnmuted>(apply(bob).at(0)));
  bob.set_version(5);
  bob.clear_tracks();
  bob.set_name("Robert");
  auto events = apply(bob);
  // One record can bring several changes; the new name comes before the track events.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ParticipantNameChanged>(events[0]).name, "Robert");
  EXPECT_TRUE(std::holds_alternative<TrackUnpublished>(events[1]));
}

TEST_F(ParticipantTableTest, SpeakerDeltasGiveTheLoudestFirst) {
  proto::SpeakersChanged speakers;
  auto add = [&](std::string sid, float level, bool active) {
    auto* s = speakers.add_speakers();
    s->set_sid(sid);
    s->set_level(level);
    s->set_active(active);
  };
  add("PA_bob", 0.2f, true);
  add("PA_alice", 0.9f, true);
  // The loudest entry has a sid that the table does not know, and it must not appear in the
  // result.
  add("PA_unknown", 1.0f, true);
  table_.apply(speakers, events_);
  // These calls do not go through the fixture's apply(), so events pile up and the newest one is
  // last.
  EXPECT_EQ(std::get<ActiveSpeakersChanged>(events_.back()).identities,
            (std::vector<std::string>{"alice", "bob"}));
  // The second message names alice alone. bob is still listed because he is kept from the first
  // one: a speaker who is not mentioned has not changed.
  speakers.Clear();
  add("PA_alice", 0, false);
  table_.apply(speakers, events_);
  EXPECT_EQ(std::get<ActiveSpeakersChanged>(events_.back()).identities,
            (std::vector<std::string>{"bob"}));
}

TEST_F(ParticipantTableTest, FullReconnectAnnouncesTheDifferences) {
  google::protobuf::RepeatedPtrField<proto::ParticipantInfo> others;
  *others.Add() = info("carol", 1);
  table_.reset(info("alice", 1), others, true, events_);
  // bob is missing from the new list and carol is new in it, which gives two events, the departure
  // first. alice is unchanged and causes none.
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(std::get<ParticipantDisconnected>(events_[0]).participant.identity, "bob");
  EXPECT_EQ(std::get<ParticipantConnected>(events_[1]).participant.identity, "carol");
}

}  // namespace
}  // namespace livekit
