// A call transcribed for everyone, on the development server: one engine transcribes both
// voices (its own microphone through the capture hook's tap, the other member's through its
// published microphone), each line reaches the other engine under the right speaker, and when
// asked the other member takes the transcript over and goes on after the first one leaves.
// Real speech sessions: the Silero voice-activity model and the English pocketsphinx model the
// speech layer builds; speech made with espeak-ng. No microphone device: voices are fed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/call/audio_tap.h"
#include "core/call/engine.h"
#include "core/runtime/testing/block_on.h"
#include "core/speech_session/stt_transcriber.h"
#include "core/testing/call_test_support.h"
#include "core/tests/fed_voices.h"
#include "core/tests/room_member.h"
#include "platform/livekit/audio_source.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"
#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace orvix_core::call {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFrame = 480;  // 10 ms at 48 kHz

bool has_any_word(const std::string& text, std::initializer_list<const char*> keys) {
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    for (auto& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* key : keys) {
      if (word == key) return true;
    }
  }
  return false;
}

// A voice spoken in real time, 10 ms at a time, silence between phrases: `push` gets each
// frame as 48 kHz mono floats at full scale 1.0.
class Voice {
 public:
  explicit Voice(std::function<void(std::span<const float>)> push)
      : thread_([this, push = std::move(push)] { run(push); }) {}
  ~Voice() {
    stop_ = true;
    thread_.join();
  }
  void say(const std::vector<float>& samples) {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), samples.begin(), samples.end());
  }

 private:
  void run(const std::function<void(std::span<const float>)>& push) {
    auto next = std::chrono::steady_clock::now();
    std::vector<float> frame(kFrame);
    while (!stop_) {
      {
        std::lock_guard lock(mutex_);
        for (auto& s : frame) {
          s = queue_.empty() ? 0.0f : queue_.front();
          if (!queue_.empty()) queue_.pop_front();
        }
      }
      push(frame);
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }

  std::mutex mutex_;
  std::deque<float> queue_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The first finished line on `member`'s side heard in `speaker`'s voice holding a key word.
std::optional<event::Line> line_of(test::RoomMember& member, const std::string& speaker,
                                   std::initializer_list<const char*> keys) {
  return member.events->wait_for<event::Line>(
      [&](const event::Line& e) {
        return e.line.done && e.line.speaker == speaker && has_any_word(e.line.text, keys);
      },
      60000ms);
}

class CallTranscribeDevserver : public test::FedVoicesSuite {
 protected:
  void SetUp() override {
    FedVoicesSuite::SetUp();
    if (IsSkipped()) return;
    auto vad = speech::testing::built_vad_model();
    auto english = speech::testing::built_english_model();
    if (!vad || !english) GTEST_SKIP() << "the test speech models were not built";
    ASSERT_EQ(vad->parent_path(), english->parent_path());
    models_ = vad->parent_path();
  }

  // A member whose engine transcribes with the speech layer's local engine when asked.
  test::RoomMember join(const std::string& room, const std::string& identity) {
    return test::RoomMember(
        *server_, room, identity,
        {.connector = connector_,
         .open_transcriber = speech_session::stt_transcriber_opener(
             std::shared_ptr<speech::Engine>(speech::make_local_engine()))});
  }
  TranscriptStartRequest request() const {
    return {.models_folder = models_,
            .language = "en",
            .model_id = "parakeet-tdt-0.6b-v3",
            .model_file = "pocketsphinx-en-us.gguf"};
  }
  // A voice fed into a member's tap as the capture hook feeds it while its microphone is on.
  static std::unique_ptr<Voice> captured_voice(std::shared_ptr<AudioTap> tap) {
    return std::make_unique<Voice>(test::tap_feed(std::move(tap)));
  }

  std::shared_ptr<livekit::RoomConnector> connector_ = std::make_shared<livekit::RoomClient>();
  std::filesystem::path models_;
};

TEST_F(CallTranscribeDevserver, OneMemberTranscribesBothVoicesAndTheOtherTakesOverWhenAsked) {
  auto hello =
      speech::testing::speak("Hello, this is a test of the speech recognition system.", 48000);
  auto morning = speech::testing::speak("Good morning everyone, welcome to the meeting.", 48000);
  if (!hello || !morning) GTEST_SKIP() << "espeak-ng or sox is missing";

  test::RoomMember alice = join("transcribed", "alice");
  test::RoomMember bob = join("transcribed", "bob");
  ASSERT_TRUE(alice.events->wait_for<event::MemberJoined>(
      [](const auto& e) { return e.identity == "bob"; }, 10000ms));

  // Bob's microphone: a fed track, published as a microphone.
  auto bob_feed = test::publish_fed_microphone(bob);
  ASSERT_TRUE(bob_feed);
  Voice bob_voice(std::move(bob_feed));
  ASSERT_TRUE(alice.events->wait_for<event::MemberMuted>(
      [](const auto& e) { return e.identity == "bob" && !e.muted; }, 15000ms));

  // Alice transcribes; her microphone is on.
  auto alice_voice = captured_voice(alice.tap());
  alice.engine->start_transcript(request());
  ASSERT_TRUE(alice.events->wait_for<event::TranscriptStarted>(30000ms)) << "notices: " << [&] {
    std::string all;
    alice.events->for_each([&](const EngineEvent& e) {
      if (auto* n = std::get_if<event::Notice>(&e)) all += n->text + "; ";
    });
    return all;
  }();
  ASSERT_TRUE(bob.events->wait_for<event::MemberTranscribing>(
      [](const auto& e) { return e.identity == "alice" && e.transcriber; }, 10000ms));

  // Bob speaks: alice's computer hears him, and the line reaches bob as bob's.
  bob_voice.say(*hello);
  auto bobs = line_of(bob, "bob", {"hello", "this", "test", "recognition", "system"});
  ASSERT_TRUE(bobs) << "bob's words never came back to him";
  EXPECT_EQ(bobs->line.by, "alice");
  EXPECT_FALSE(bobs->relayed);

  // Alice speaks: the line reaches bob as hers.
  alice_voice->say(*morning);
  auto alices = line_of(bob, "alice", {"morning", "everyone", "welcome", "come", "meeting"});
  ASSERT_TRUE(alices) << "alice's words never reached bob";
  EXPECT_EQ(alices->line.by, "alice");

  // Alice asks bob to take over; bob accepts and starts under a greater claim; alice gives way.
  std::optional<event::TranscriptAsked> asked;
  alice.engine->add_asked_member("bob", true);
  asked = bob.events->wait_for<event::TranscriptAsked>(10000ms);
  ASSERT_TRUE(asked);
  ASSERT_TRUE(asked->handover && asked->claim);
  auto taking = request();
  taking.handover = TranscriptHandover{"alice", asked->claim};
  bob.engine->start_transcript(taking);
  ASSERT_TRUE(bob.events->wait_for<event::TranscriptStarted>(30000ms));
  auto yielded = alice.events->wait_for<event::TranscriptStopped>(15000ms);
  ASSERT_TRUE(yielded);
  EXPECT_EQ(yielded->by, "bob");
  EXPECT_TRUE(yielded->taken_over);

  // Alice leaves; bob's computer goes on transcribing, now his own microphone.
  alice_voice.reset();
  alice.engine->leave_call();
  ASSERT_TRUE(bob.events->wait_for<event::MemberLeft>(
      [](const auto& e) { return e.identity == "alice"; }, 15000ms));
  auto bob_captured = captured_voice(bob.tap());
  bob_captured->say(*morning);
  auto own = line_of(bob, "bob", {"morning", "everyone", "welcome", "come", "meeting"});
  ASSERT_TRUE(own) << "bob's computer did not transcribe after taking over";
  EXPECT_EQ(own->line.by, "bob");
  EXPECT_EQ(bob.events->count<event::TranscriptStopped>(), 0u);
  bob_captured.reset();
}

}  // namespace
}  // namespace orvix_core::call
