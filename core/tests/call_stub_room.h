// A room whose media server never answers what the test chooses: attribute updates, closing,
// statistics. For tests of the engine's deadlines; everything else answers at once. Its sid and
// connection state can change at any moment, also while the statistics are asked for.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "core/runtime/event.h"
#include "platform/livekit/room.h"
#include "platform/livekit/testing/fake_tracks.h"

namespace orvix_core::call::test {

// Stands in for a media room whose single operations can be held up, refused or changed by setting
// public fields. StubRoom owns the StubParticipant and hands out references to it, so the
// participant lives as long as the room. Held operations wait on an event member and stay
// suspended until it is set, while counters record that they were called. A test sets the switches
// before the engine makes the call they are meant to affect.
class StubParticipant final : public livekit::LocalParticipant {
 public:
  std::string identity() const override { return "me"; }
  std::string sid() const override { return "PA_me"; }
  std::string name() const override { return "Me"; }
  livekit::AttributeMap attributes() const override { return {}; }
  std::vector<livekit::TrackPublication> tracks() const override { return {}; }
  runtime::Awaitable<livekit::Result<void>> set_attributes(livekit::AttributeMap,
                                                           std::chrono::milliseconds) override {
    // Counted before the wait, so a test can see that a write was attempted even when it does not
    // finish.
    ++attribute_writes;
    if (hang_attributes) co_await never.wait();
    co_return livekit::Result<void>{};
  }
  runtime::Awaitable<livekit::Result<void>> publish_data(std::vector<uint8_t>,
                                                         livekit::DataPacketOptions) override {
    co_return livekit::Result<void>{};
  }
  runtime::Awaitable<livekit::Result<livekit::TrackPublication>> publish_track(
      std::shared_ptr<livekit::LocalTrack>, livekit::TrackPublishOptions options) override {
    ++publishing;
    if (gate_publish) co_await publish_gate.wait();
    // Read after the gate, so the answer can still be chosen while the publishing is held up.
    if (!publish_accepted)
      co_return livekit::make_error(livekit::ErrorKind::Internal, "no tracks here");
    co_return livekit::TrackPublication{.sid = "TR_mic", .source = options.source};
  }
  runtime::Awaitable<livekit::Result<void>> unpublish_track(std::string) override {
    co_return livekit::Result<void>{};
  }
  livekit::Result<void> set_track_muted(std::string_view, bool muted) override {
    // Keeps the flag and ignores which track was meant.
    last_muted = muted;
    return {};
  }

  bool gate_publish = false;      // publishing waits for publish_gate
  bool publish_accepted = false;  // else it fails with "no tracks here"
  runtime::Event publish_gate;
  std::atomic<int> publishing{0};
  // Empty until the first call, which tells "not called" apart from "unmuted".
  std::optional<bool> last_muted;
  bool hang_attributes = false;
  std::atomic<int> attribute_writes{0};
  runtime::Event never;
};

class StubRoom final : public livekit::Room {
 public:
  std::string name() const override { return "r1"; }
  // Returns a copy made under the mutex, so set_sid() may run on another thread meanwhile.
  std::optional<std::string> sid() const override {
    std::lock_guard lock(mutex);
    return sid_now;
  }
  livekit::ConnectionState connection_state() const override { return state_now; }
  livekit::LocalParticipant& local_participant() override { return participant; }
  std::map<std::string, livekit::Participant> remote_participants() const override { return {}; }
  livekit::Result<void> set_subscribed(std::string_view, bool) override { return {}; }
  livekit::Result<void> set_video_quality(std::string_view, livekit::VideoQuality) override {
    return {};
  }
  runtime::Awaitable<livekit::Result<livekit::RoomStats>> stats() override {
    // Runs before the switches below are looked at, so the callback can change the sid, the state
    // or even the answer of this very request. The mutex is not held here, because set_sid() locks
    // it.
    if (while_stats_asked) while_stats_asked(*this);
    if (hang_stats) co_await never.wait();
    // A failure wins over stats_answer when both are set.
    if (stats_failure) co_return std::unexpected(*stats_failure);
    co_return stats_answer;
  }
  void set_sid(std::optional<std::string> sid) {
    std::lock_guard lock(mutex);
    sid_now = std::move(sid);
  }
  livekit::Result<std::shared_ptr<livekit::LocalTrack>> create_audio_track(
      std::string name) override {
    return std::make_shared<livekit::testing::FakeLocalTrack>(livekit::TrackKind::Audio,
                                                              std::move(name));
  }
  runtime::Awaitable<void> close() override {
    // Counted on entry, while closed is set only at the end. With hang_close on, a test sees one
    // call and a room that is still not closed.
    ++close_calls;
    if (hang_close) co_await never.wait();
    closed = true;
  }

  StubParticipant participant;
  std::atomic<livekit::ConnectionState> state_now{livekit::ConnectionState::Connected};
  livekit::RoomStats stats_answer;
  std::optional<livekit::Error> stats_failure;  // the statistics request fails with it
  bool hang_stats = false;                      // the statistics never come
  std::function<void(StubRoom&)> while_stats_asked;  // runs as the statistics are asked for
  bool hang_close = false;
  std::atomic<int> close_calls{0};
  std::atomic<bool> closed{false};
  runtime::Event never;

 private:
  // Mutable because sid() is const and still has to lock it.
  mutable std::mutex mutex;
  std::optional<std::string> sid_now = "RM_r1";  // guarded by mutex
};

}  // namespace orvix_core::call::test
