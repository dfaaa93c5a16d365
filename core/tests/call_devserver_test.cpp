// Two engines in one room of the development server's media server: they see each other,
// exchange a data packet and an attribute, live through a resumed connection, and see each
// other go, by a leave and by the server's removal, each with its reason.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "core/call/engine.h"
#include "core/runtime/testing/block_on.h"
#include "core/testing/call_test_support.h"
#include "core/tests/room_member.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_core::call {
namespace {

using namespace std::chrono_literals;

class CallDevserver : public livekit::test::DevserverSuite {
 protected:
  // Every member of a test uses the same connector, but each has an engine and an event list of
  // its own.
  test::RoomMember join(const std::string& room, const std::string& identity) {
    return test::RoomMember(*server_, room, identity, {.connector = connector_});
  }

  // Asks the media server's admin interface to drop a participant and returns the HTTP status. The
  // tests pass action 1 to let the client resume and 0 to end its call. The names go into the JSON
  // unescaped, so they must hold no quotes or backslashes.
  static int remove(const std::string& room, const std::string& identity, int action) {
    return livekit::test::admin_post(server_->media_url(), "/admin/remove_participant",
                                     R"({"room":")" + room + R"(","identity":")" + identity +
                                         R"(","reason":4,"action":)" + std::to_string(action) +
                                         "}");
  }

  std::shared_ptr<livekit::RoomConnector> connector_ = std::make_shared<livekit::RoomClient>();
};

TEST_F(CallDevserver, TwoEnginesMeetTalkThroughPacketsAndAttributesAndPart) {
  test::RoomMember alice = join("call-1", "alice");
  test::RoomMember bob = join("call-1", "bob");
  auto bob_connected = bob.events->wait_for<event::Connected>(15000ms);
  ASSERT_TRUE(bob_connected);
  // Bob joins second, so alice is already in the list his connection reports, and she is announced
  // by a MemberJoined as well. Alice learns of bob only by the event.
  EXPECT_EQ(bob_connected->remote_identities, std::vector<std::string>{"alice"});
  EXPECT_TRUE(bob.events->wait_for<event::MemberJoined>(
      [](const event::MemberJoined& e) { return e.identity == "alice"; }));
  ASSERT_TRUE(alice.events->wait_for<event::MemberJoined>(
      [](const event::MemberJoined& e) { return e.identity == "bob"; }, 10000ms));

  // A data packet: a transcript ask to bob alone. The data channel may open a little after the
  // join, so the ask is repeated until it arrives.
  std::optional<event::TranscriptAsked> asked;
  // Twenty tries of 500 ms give the data channel about ten seconds to open. The loop ends at the
  // first ask that arrives.
  for (int attempt = 0; attempt < 20 && !asked; ++attempt) {
    alice.engine->add_asked_member("bob", false);
    asked = bob.events->wait_for<event::TranscriptAsked>(500ms);
  }
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->from, "alice");
  // This is the false that alice passed as the second argument.
  EXPECT_FALSE(asked->handover);

  // An attribute: alice steps away.
  alice.engine->set_away(true);
  auto away = bob.events->wait_for<event::MemberAway>(
      [](const event::MemberAway& e) { return e.identity == "alice" && e.away; }, 10000ms);
  ASSERT_TRUE(away);

  // Bob leaves: alice sees why, and bob's data usage is counted to the end.
  bob.engine->leave_call();
  auto left = alice.events->wait_for<event::MemberLeft>(
      [](const event::MemberLeft& e) { return e.identity == "bob"; }, 10000ms);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->reason, "ClientInitiated");
  // The leave may still have a traffic report under way. It is awaited before the snapshot, so
  // that the byte counts below include the end of the call.
  if (auto report = bob.engine->pending_traffic_report()) {
    ASSERT_TRUE(runtime::testing::block_on(bob.engine->executor(), report->wait()));
  }
  const auto traffic = bob.engine->traffic_snapshot();
  // One connection makes one segment. The media server's room ids begin with "RM_", so the prefix
  // shows that the id came from the server.
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_TRUE(traffic[0].room_sid && traffic[0].room_sid->starts_with("RM_"));
  EXPECT_GT(traffic[0].sent_bytes, 0u);
  EXPECT_GT(traffic[0].received_bytes, 0u);
}

TEST_F(CallDevserver, AResumedConnectionGoesOnAndARemovalEndsTheCall) {
  test::RoomMember alice = join("call-2", "alice");
  test::RoomMember bob = join("call-2", "bob");
  ASSERT_TRUE(alice.events->wait_for<event::MemberJoined>(
      [](const event::MemberJoined& e) { return e.identity == "bob"; }, 10000ms));

  // The server drops bob's signalling and lets him resume: the call goes on.
  ASSERT_EQ(remove("call-2", "bob", /*resume=*/1), 200);
  // Alice's change is made after the drop, so bob can hear of it only over a connection that works
  // again.
  alice.engine->set_away(true);
  EXPECT_TRUE(bob.events->wait_for<event::MemberAway>(
      [](const event::MemberAway& e) { return e.identity == "alice" && e.away; }, 15000ms))
      << "bob still hears the room after resuming";
  // A resume must stay invisible as an event: bob is not told that he was disconnected, and alice
  // is not told that he left.
  EXPECT_EQ(bob.events->count<event::Disconnected>(), 0u);
  EXPECT_EQ(alice.events->count<event::MemberLeft>(), 0u);
  EXPECT_FALSE(bob.engine->room_reconnecting());

  // The server removes alice for good.
  ASSERT_EQ(remove("call-2", "alice", /*disconnect=*/0), 200);
  // The same admin call with action 0 ends alice's call. She gets a Disconnected that does not ask
  // for a rejoin, and bob sees her leave with the same reason.
  auto gone = alice.events->wait_for<event::Disconnected>(10000ms);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->reason, "ParticipantRemoved");
  EXPECT_FALSE(gone->rejoin);
  auto left = bob.events->wait_for<event::MemberLeft>(
      [](const event::MemberLeft& e) { return e.identity == "alice"; }, 10000ms);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->reason, "ParticipantRemoved");
}

}  // namespace
}  // namespace orvix_core::call

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;

// Runs a program with its arguments (no shell); true when it exits with 0.
bool run_program(std::vector<std::string> argv) {
  // execvp wants writable strings and a null pointer at the end. The pointers refer to the strings
  // in argv, which is taken by value and outlives the call.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(args[0], args.data());
    // Reached only when the program could not be started. _exit leaves without running the exit
    // handlers or flushing the buffers that the child copied from the test process, and 127 is the
    // shell's usual status for a command not found.
    _exit(127);
  }
  int status = 0;
  // A failed fork gives -1 and is not waited for. A program ended by a signal also counts as
  // failed, since it has no exit status.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(CallDevserver, TheMicrophoneIsHeardByTheOtherAndAwayAndBackAreSeen) {
  const std::string wav = ::testing::TempDir() + "/orvix-mic-speech.wav";
  // Making the speech file also tells whether the program is there, and the test is skipped
  // without it.
  if (!run_program({"espeak-ng", "-w", wav, "hello from the microphone"})) {
    GTEST_SKIP() << "espeak-ng is missing";
  }
  test::RoomMember alice = join("call-3", "alice");
  auto mic = alice.events->wait_for<event::MicChanged>(10000ms);
  if (!mic) GTEST_SKIP() << "no sound server in this session";
  EXPECT_TRUE(mic->on);
  test::RoomMember bob = join("call-3", "bob");
  // The arrival of a microphone is reported as a MemberMuted with muted false, so this event also
  // shows that the track reached bob.
  auto heard = bob.events->wait_for<event::MemberMuted>(
      [](const event::MemberMuted& e) { return e.identity == "alice"; }, 15000ms);
  ASSERT_TRUE(heard) << "alice's microphone reached bob";
  EXPECT_FALSE(heard->muted);

  // Speech played into the session's sound server is what alice's microphone records.
  std::shared_ptr<livekit::RemoteTrack> voice;
  // The map is keyed by a pair that starts with the identity. The shared pointer is copied under
  // the lock and keeps the track alive after the lock is released.
  ASSERT_TRUE(eventually([&] {
    auto lock = bob.engine->state_handle()->lock();
    for (const auto& [key, track] : bob.engine->state_handle()->state().remote_audio) {
      if (key.first == "alice") voice = track;
    }
    return voice != nullptr;
  }));
  auto stream = voice->open_audio(bob.engine->executor(), livekit::kAudioStreamFrames);
  std::atomic<bool> playing{true};
  // The speech is played over and over, because one pass could end before the stream delivers its
  // sound. The flag is atomic since both threads use it.
  std::thread player([&] {
    while (playing) (void)run_program({"paplay", wav});
  });
  int loudest = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // A peak of 300 out of 32768 is about one percent of full scale, enough to tell sound from
  // digital silence. The loop stops there or after 20 seconds.
  while (loudest < 300 && std::chrono::steady_clock::now() < deadline) {
    while (auto frame = stream->try_next()) {
      // The sample is widened to int first, because the absolute value of -32768 does not fit in
      // 16 bits.
      for (auto s : frame->samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    }
    std::this_thread::sleep_for(10ms);
  }
  playing = false;
  // The thread must be joined before it goes out of scope, or its destructor ends the process. The
  // join lasts until the playback under way is over.
  player.join();
  EXPECT_GE(loudest, 300) << "bob hears alice speak";

  // Muted, bob sees it; away and back, bob sees both.
  alice.engine->set_mic(false);
  EXPECT_TRUE(bob.events->wait_for<event::MemberMuted>(
      [](const event::MemberMuted& e) { return e.identity == "alice" && e.muted; }, 10000ms));
  alice.engine->set_away(true);
  EXPECT_TRUE(bob.events->wait_for<event::MemberAway>(
      [](const event::MemberAway& e) { return e.identity == "alice" && e.away; }, 10000ms));
  alice.engine->set_away(false);
  EXPECT_TRUE(bob.events->wait_for<event::MemberAway>(
      [](const event::MemberAway& e) { return e.identity == "alice" && !e.away; }, 10000ms));
}

}  // namespace
}  // namespace orvix_core::call

namespace orvix_core::call {
namespace {

TEST_F(CallDevserver, TheCameraCommandsShowAndTakeAwayTheCameraForTheOther) {
  setenv("ORVIX_FAKE_CAMERA", "", 1);
  test::RoomMember alice = join("call-4", "alice");
  test::RoomMember bob = join("call-4", "bob");

  alice.engine->camera_on(nullptr);
  auto on = alice.events->wait_for<event::CameraChanged>(20000ms);
  // The variable is cleared before the result is asserted, so that a failure here does not leave
  // it set for the tests that follow in this process.
  unsetenv("ORVIX_FAKE_CAMERA");
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->on);
  auto started = bob.events->wait_for<event::VideoStarted>(
      [](const event::VideoStarted& e) { return e.identity == "alice"; }, 15000ms);
  ASSERT_TRUE(started);
  // Cameras and shared screens are announced by the same event, and this flag tells them apart.
  EXPECT_FALSE(started->screen);

  alice.engine->camera_off();
  // The filter passes over the earlier event that reported the camera as on.
  auto off = alice.events->wait_for<event::CameraChanged>(
      [](const event::CameraChanged& e) { return !e.on; }, 10000ms);
  ASSERT_TRUE(off);
  EXPECT_TRUE(bob.events->wait_for<event::VideoStopped>(
      [](const event::VideoStopped& e) { return e.identity == "alice"; }, 15000ms));
}

}  // namespace
}  // namespace orvix_core::call
