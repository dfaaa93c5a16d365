// A Call on the real engine joins a room of the development server's media server, sees a second
// participant arrive, and shows that participant's camera in a video view; a muted Call stays
// silent however its connection comes back, and tells the user who speaks into the muted
// microphone, while the others hear nothing; the user's own screen share shows in its preview.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/engine_adapter.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "apps/desktop/tests/support/pump.h"
#include "core/call/engine.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;

class CallDevserverTest : public livekit::test::DevserverSuite {
 protected:
  // Runs the main thread's work until `done` holds or `limit` of real time has passed.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return desktop_test::pump_until([&] { executor.run_until_idle(); }, done, limit);
  }

  static orvix_core::http::Json join_answer_for(const std::string& room,
                                                const std::string& identity) {
    orvix_core::http::Json answer = orvix_core::http::Json::object();
    answer["room_name"] = room;
    answer["identity"] = identity;
    answer["url"] = server_->media_url();
    answer["token"] = livekit::test::media_token(room, identity);
    return answer;
  }

  // The user's Call on a real engine (its teardown watched: one still running when the process
  // exits crashes it), joining `room` through a fake host whose `answers` join answers carry
  // media tokens for `identity`.
  struct JoinedCall {
    std::shared_ptr<FakeCallHost> host;
    std::shared_ptr<orvix_core::runtime::Event> torn_down;
    std::optional<kit::Entity<Call>> call;
  };
  JoinedCall join_call(const std::string& room, const std::string& identity, int answers = 1) {
    JoinedCall joined{std::make_shared<FakeCallHost>(executor),
                      std::make_shared<orvix_core::runtime::Event>(), std::nullopt};
    for (int i = 0; i < answers; ++i) {
      joined.host->join_answers.push_back(join_answer_for(room, identity));
    }
    auto engine = start_engine_for_call({.connector = std::make_shared<livekit::RoomClient>(),
                                         .torn_down = joined.torn_down,
                                         .teardowns = desktop_test::engine_teardowns()});
    EXPECT_TRUE(engine) << (engine ? std::string() : engine.error());
    if (!engine) return joined;
    joined.call = create_call(app, {.room = room, .name = "Call", .unsaved = true},
                              {.session = {.server = "http://127.0.0.1:1", .name = "Alice"},
                               .host = joined.host,
                               .engine = std::move(*engine)});
    return joined;
  }

  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
};

TEST_F(CallDevserverTest, SeesASecondParticipantAndItsCamera) {
  auto [host, alice_torn_down, call] = join_call("desk-call", "alice:desk");
  ASSERT_TRUE(call);
  ASSERT_TRUE(pump_until([&] { return app.read(*call).leg == Leg::Connected; }));
  EXPECT_EQ(app.read(*call).room_name, "desk-call");
  EXPECT_EQ(app.read(*call).identity, "alice");

  // Bob joins on an engine of his own and turns a synthetic camera on.
  std::optional<desktop_test::PeerEngine> bob;
  bob.emplace(server_->media_url(), "desk-call", "bob:desk");
  ASSERT_TRUE(bob->started());
  ASSERT_TRUE(pump_until([&] { return app.read(*call).members.size() == 1; }));
  const auto bob_member = app.read(*call).members[0];
  EXPECT_EQ(app.read(bob_member).identity, "bob:desk");
  EXPECT_EQ(app.read(*call).events.at(0).what, orvix_core::store::CallEventKind::Joined);

  // Bob is seen while his own connection may still be coming up: his camera waits for it.
  const auto context = bob->engine().context();
  ASSERT_TRUE(pump_until([&] {
    auto lock = context->state->lock();
    return context->state->state().room != nullptr;
  }));
  setenv("ORVIX_FAKE_CAMERA", "", 1);
  ASSERT_TRUE(bob->starts_camera());

  int repaints = 0;
  auto watch = app.observe(bob_member.id(), [&](kit::App&) { ++repaints; });
  ASSERT_TRUE(pump_until([&] {
    const Member& m = app.read(bob_member);
    return m.camera && m.camera->sink->frames() >= 5;
  }));
  unsetenv("ORVIX_FAKE_CAMERA");
  const Member& m = app.read(bob_member);
  EXPECT_EQ(m.camera->sink->label(), "bob:desk/camera");
  const auto newest = m.camera->sink->newest();
  ASSERT_TRUE(newest.image);
  EXPECT_EQ(newest.image->width * 720, newest.image->height * 1280);
  EXPECT_GE(repaints, 1);

  // Bob leaves: his Member goes, with the video view.
  bob->engine().leave_call();
  ASSERT_TRUE(pump_until([&] { return app.read(*call).members.empty(); }));
  bob.reset();
  call.reset();
  executor.run_until_idle();
  EXPECT_TRUE(pump_until([&] { return alice_torn_down->is_set(); }, 10s));
}

// The loudest sample of `identity`'s voices that `listener` receives within `limit`; stops early
// once a sample reaches `enough`.
int loudest_voice(orvix_core::call::Engine& listener, const std::string& identity,
                  std::chrono::milliseconds limit, int enough) {
  std::vector<std::shared_ptr<livekit::AudioFrameStream>> streams;
  {
    auto lock = listener.state_handle()->lock();
    for (const auto& [key, track] : listener.state_handle()->state().remote_audio) {
      if (key.first == identity && track) {
        streams.push_back(track->open_audio(listener.executor(), livekit::kAudioStreamFrames));
      }
    }
  }
  int loudest = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (loudest < enough && std::chrono::steady_clock::now() < deadline) {
    for (auto& stream : streams) {
      while (auto frame = stream->try_next()) {
        for (auto s : frame->samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return loudest;
}

// The user is heard, mutes, then the media server drops the call's signalling: the room client
// resumes the session, or the Call joins again through the service. Either way nobody hears the
// user after it, and the Call still shows the microphone off.
TEST_F(CallDevserverTest, AMutedCallStaysSilentHoweverItsConnectionComesBack) {
  const std::filesystem::path wav =
      std::filesystem::path(::testing::TempDir()) / "orvix-muted-speech.wav";
  if (!desktop_test::make_speech(wav, "nobody should hear this while I am muted")) {
    GTEST_SKIP() << "espeak-ng is missing";
  }
  struct Row {
    const char* name;
    int action;         // of the server's leave: 0 disconnect, 1 resume
    bool call_rejoins;  // the Call itself joins again, with a second join answer
    bool new_track;     // the others see a new microphone track afterwards
  };
  const std::vector<Row> rows = {
      {"resumed by the room client", 1, false, false},
      {"joined again by the Call", 0, true, true},
  };
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string room = "muted-" + std::to_string(++number);
    const std::string alice = "alice:" + room;
    // A spare answer: a room client that gives up hands the rejoin to the Call.
    auto [host, alice_torn_down, call] = join_call(room, alice, 2);
    ASSERT_TRUE(call);
    if (!pump_until([&] { return app.read(*call).mic_on; }, 15s)) {
      GTEST_SKIP() << "no microphone: no sound server in this session";
    }

    std::optional<desktop_test::PeerEngine> bob;
    bob.emplace(desktop_test::PeerJoin{.identity = "bob:" + room,
                                       .url = server_->media_url(),
                                       .token = livekit::test::media_token(room, "bob:" + room),
                                       .mic = false});  // bob only listens
    ASSERT_TRUE(bob->started());
    const auto alice_voices = [&] {
      std::set<std::string> sids;
      auto lock = bob->engine().state_handle()->lock();
      for (const auto& [key, track] : bob->engine().state_handle()->state().remote_audio) {
        if (key.first == alice) sids.insert(key.second);
      }
      return sids;
    };
    ASSERT_TRUE(pump_until([&] { return !alice_voices().empty(); }));
    const auto before = alice_voices();

    // Unmuted, alice is heard: the room carries her voice in this session.
    desktop_test::SpeechLoop speech(wav, "@DEFAULT_SINK@");
    ASSERT_GE(loudest_voice(bob->engine(), alice, 20s, 300), 300)
        << "the others hear the unmuted person";
    app.update(*call, [](Call& c, kit::Context<Call>& cx) { toggle_mute(c, cx); });
    ASSERT_TRUE(pump_until([&] { return !app.read(*call).mic_on; }));
    // What was on its way when she muted still arrives (a few hundred milliseconds, more on a
    // busy machine); then the room is quiet for a whole second. The speech goes on playing, so
    // a microphone still sent would keep it loud past the deadline.
    const auto muted_by = std::chrono::steady_clock::now() + 5s;
    bool quiet = false;
    while (!quiet && std::chrono::steady_clock::now() < muted_by) {
      quiet = loudest_voice(bob->engine(), alice, 1s, 300) < 300;
    }
    ASSERT_TRUE(quiet) << "the others still hear the person who muted";

    ASSERT_EQ(livekit::test::admin_post(server_->media_url(), "/admin/remove_participant",
                                        R"({"room":")" + room + R"(","identity":")" + alice +
                                            R"(","reason":9,"action":)" +
                                            std::to_string(row.action) + "}"),
              200);
    ASSERT_TRUE(pump_until(
        [&] {
          const auto now = alice_voices();
          const bool voice = row.new_track ? !now.empty() && now != before : now == before;
          return voice && (!row.call_rejoins || host->join_requests.size() == 2) &&
                 app.read(*call).leg == Leg::Connected &&
                 !app.read(*call).engine->room_reconnecting();
        },
        30s));

    // From the new connection's first moment on: a send stream that starts muted fades out its
    // first frame, which must hold silence, not the microphone.
    EXPECT_LT(loudest_voice(bob->engine(), alice, 5s, 300), 300)
        << "the others hear a muted person";
    pump_until([] { return false; }, 200ms);  // the engine's microphone reports arrive
    EXPECT_FALSE(app.read(*call).mic_on);
    EXPECT_TRUE(app.read(app.read(*call).me).muted);

    bob.reset();
    call.reset();
    executor.run_until_idle();
    EXPECT_TRUE(pump_until([&] { return alice_torn_down->is_set(); }, 10s));
  }
}

// The user shares the screen (the test session's X display): the share's preview, which the
// call window's stage and the widget's own-screen bubble paint, gets the shared picture.
TEST_F(CallDevserverTest, TheOwnScreenSharesPreviewShowsTheScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  auto [host, alice_torn_down, call] = join_call("share-call", "alice:desk");
  ASSERT_TRUE(call);
  ASSERT_TRUE(pump_until([&] { return app.read(*call).leg == Leg::Connected; }));

  app.update(*call, [](Call& c, kit::Context<Call>& cx) { toggle_screen_share(c, cx); });
  const auto preview_frames = [&]() -> std::uint64_t {
    const Member& me = app.read(app.read(*call).me);
    return me.screen && me.screen->sink ? me.screen->sink->frames() : 0;
  };
  EXPECT_TRUE(pump_until([&] { return app.read(*call).my_share.has_value(); }));
  EXPECT_TRUE(pump_until([&] { return preview_frames() >= 2; }, 10s)) << "the preview stays black";
  const auto newest = app.read(app.read(*call).me).screen->sink->newest();
  ASSERT_TRUE(newest.image);
  EXPECT_GT(newest.image->width, 0);

  app.update(*call, [](Call& c, kit::Context<Call>& cx) { toggle_screen_share(c, cx); });
  EXPECT_TRUE(pump_until([&] { return !app.read(*call).my_share.has_value(); }));
  call.reset();
  executor.run_until_idle();
  EXPECT_TRUE(pump_until([&] { return alice_torn_down->is_set(); }, 10s));
}

// Muted, the user speaks (espeak-ng played into the session's sound server, which the
// microphone records): the Call shows the reminder from its own engine's voice detection, beeps
// once, and the other hears nothing.
TEST_F(CallDevserverTest, SpeakingIntoTheMutedMicrophoneShowsTheReminderAndSendsNothing) {
  const std::filesystem::path wav =
      std::filesystem::path(::testing::TempDir()) / "orvix-speech-while-muted.wav";
  if (!desktop_test::make_speech(wav, "can you hear me now, I am talking to you")) {
    GTEST_SKIP() << "espeak-ng is missing";
  }
  // A microphone of its own: other tests play speech into the session's default sink.
  desktop_test::NullSink microphone("orvix_speech_while_muted");
  if (!microphone.loaded()) GTEST_SKIP() << "no sound server in this session";
  setenv("PULSE_SOURCE", microphone.monitor().c_str(), 1);
  auto [host, alice_torn_down, call] = join_call("muted-call", "alice:desk");
  ASSERT_TRUE(call);
  ASSERT_TRUE(pump_until([&] { return app.read(*call).leg == Leg::Connected; }));
  if (!pump_until([&] { return app.read(*call).mic_on; }, 10s)) {
    GTEST_SKIP() << "no sound server in this session";
  }
  std::optional<desktop_test::PeerEngine> bob;
  bob.emplace(server_->media_url(), "muted-call", "bob:desk");
  ASSERT_TRUE(bob->started());
  ASSERT_TRUE(pump_until([&] {
    auto lock = bob->engine().state_handle()->lock();
    for (const auto& [key, track] : bob->engine().state_handle()->state().remote_audio) {
      if (key.first == "alice:desk" && track) return true;
    }
    return false;
  }));

  app.update(*call, [](Call& c, kit::Context<Call>& cx) { toggle_mute(c, cx); });
  ASSERT_TRUE(pump_until([&] { return !app.read(*call).mic_on; }));
  // Silence is no speech.
  pump_until([] { return false; }, 2s);
  EXPECT_FALSE(app.read(*call).muted_speech_at.has_value());

  std::optional<desktop_test::SpeechLoop> speech(std::in_place, wav, microphone.name());
  const bool reminded = pump_until([&] { return app.read(*call).muted_speech_at.has_value(); });
  const int loudest = loudest_voice(bob->engine(), "alice:desk", 3s, 300);
  speech.reset();
  EXPECT_TRUE(reminded) << "speech into the muted microphone was noticed";
  const auto hint = mute_hint_text(app.read(*call), true, executor.now());
  EXPECT_EQ(hint.value_or(Notice{}).text, "You're muted: click the mic, or hold it to talk.");
  EXPECT_EQ(host->muted_beeps, 1) << "one beep, then none for 5 minutes";
  EXPECT_LT(loudest, 300) << "nothing of the muted speech reached bob";
  unsetenv("PULSE_SOURCE");

  bob->engine().leave_call();
  bob.reset();
  call.reset();
  executor.run_until_idle();
  EXPECT_TRUE(pump_until([&] { return alice_torn_down->is_set(); }, 10s));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
