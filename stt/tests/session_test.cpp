/*
 * Drives whole speech sessions against a fake engine, whose scripted answers and counters take the
 * place of the models, and checks the lines that reach the sink. The first tests cover opening
 * alone; those built on the fixture open and start a session, feed levels in small chunks, close
 * it and then read the lines. Closing joins both threads, so what is read afterwards is complete.
 * Opening already makes one warm-up run, which is why scripted texts begin with an empty one and
 * run counters treat run 0 apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <set>
#include <thread>

#include "stt/testing/manual_clock.h"
#include "stt/tests/session_fixture.h"

namespace orvix_stt {
namespace {

using speech::EngineError;
using speech::Status;
using testing::kQuiet;
using testing::kSpeech;

// Each case breaks one step of opening. The expected message is the step's own prefix followed by
// the engine's error, and the load count shows how far opening got: 1 when the voice-activity
// model fails, since it loads first, and 2 for every later step.
TEST(SttOpen, FailuresNameTheStepAndReleaseEverything) {
  const auto config = testing::fake_config();
  struct Case {
    const char* what;
    std::function<void(speech::testing::FakeEngine&)> arrange;
    std::string message;
    std::size_t loads;
  };
  const std::vector<Case> cases = {
      {"missing VAD file", [&](auto& e) { e.fail_load(config.vad_path, Status::FileUnreadable); },
       "loading /models/silero-vad-v6.2-F32.gguf: load /models/silero-vad-v6.2-F32.gguf: cannot "
       "read the model file (status 1)",
       1},
      {"speech model of a foreign architecture",
       [&](auto& e) { e.fail_load(config.model_path, Status::UnsupportedArchitecture); },
       "loading /models/fake-asr.gguf: load /models/fake-asr.gguf: model architecture not "
       "supported on this computer (status 3)",
       2},
      {"decoding session", [](auto& e) { e.script().fail_session_init = true; },
       "session init: recogniser failure (status 5)", 2},
      {"warm-up run",
       [](auto& e) {
         e.script().run = [](std::span<const float>) -> std::expected<std::string, EngineError> {
           return std::unexpected(EngineError{"run", Status::BackendFailure});
         };
       },
       "warming up: run: recogniser failure (status 5)", 2},
  };
  for (const auto& c : cases) {
    auto engine = testing::level_engine();
    c.arrange(*engine);
    auto models = open_stt_session(config, {.engine = engine});
    ASSERT_FALSE(models) << c.what;
    EXPECT_EQ(models.error().message, c.message) << c.what;
    EXPECT_EQ(engine->loaded_paths().size(), c.loads) << c.what;
    // The test still holds the engine here, so its counters can show that a failed open let go of
    // the models and the session it had already made.
    EXPECT_EQ(engine->live_models(), 0) << c.what;
    EXPECT_EQ(engine->live_sessions(), 0) << c.what;
  }
}

TEST(SttOpen, KeepsOnlyAListedLanguageAndWarmsUpOnOneSecond) {
  struct Case {
    std::optional<std::string> asked;
    std::optional<std::string> kept;
    std::string logged;
  };
  // "ja" is not among the fake model's languages, and "DE" shows that the match is case-sensitive.
  // Neither makes opening fail: the language is dropped and detection stays automatic.
  for (const auto& c : std::vector<Case>{{"de", "de", "language de)"},
                                         {"ja", std::nullopt, "language none)"},
                                         {"DE", std::nullopt, "language none)"},
                                         {std::nullopt, std::nullopt, "language none)"}}) {
    testing::LogCapture log;
    auto engine = testing::level_engine();
    auto models = open_stt_session(testing::fake_config(c.asked), {.engine = engine});
    ASSERT_TRUE(models) << models.error().message;
    EXPECT_EQ(models->options.language, c.kept);
    EXPECT_EQ(engine->load_devices(),
              (std::vector<speech::Device>{speech::Device::CpuOnly, speech::Device::Automatic}));
    // One second at 16 kHz is 16000 samples, and the list holds a single entry because nothing but
    // the warm-up has run yet.
    ASSERT_EQ(engine->run_sizes(), std::vector<std::size_t>{16000});
    EXPECT_EQ(engine->run_options()[0].language, c.kept);
    EXPECT_TRUE(log.contains("info transcribing with fake-model on fake-device (ready in "));
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
  }
}

TEST(SttOpen, StopDuringModelLoadLeavesNothingBehind) {
  auto engine = testing::level_engine();
  std::latch loading(1);
  std::latch release(1);
  // Holds the opener inside the second load, so the test can look at the state between the two
  // loads without depending on timing.
  engine->script().on_load = [&](const std::filesystem::path& path) {
    if (path.filename() == "fake-asr.gguf") {
      loading.count_down();
      release.wait();
    }
  };
  std::jthread opener([&] {
    // The caller stopped while the model loaded: it drops what it gets without starting.
    auto models = open_stt_session(testing::fake_config(), {.engine = engine});
    EXPECT_TRUE(models);
  });
  loading.wait();
  EXPECT_EQ(engine->live_models(), 1);  // the VAD model, while the speech model loads
  release.count_down();
  // The models are destroyed when the opener's lambda ends, so the counters below are settled only
  // after the join.
  opener.join();
  EXPECT_EQ(engine->live_models(), 0);
  EXPECT_EQ(engine->live_sessions(), 0);
  EXPECT_EQ(engine->streams_made(), 0);
}

// A test changes the engine's script and clock_ before start(), because opening already runs the
// model and copies the clock pointer. The sink points into lines_, so a session must not outlive
// the fixture; the tests keep theirs as locals.
class SttSessionTest : public ::testing::Test {
 protected:
  // The checks on the models and the session use EXPECT, since ASSERT returns without a value and
  // cannot be used in a function that returns a session.
  SttSession start() {
    auto models = open_stt_session(testing::fake_config(), {.engine = engine_, .clock = clock_});
    EXPECT_TRUE(models);
    auto session = start_stt_session(std::move(*models), lines_.sink());
    EXPECT_TRUE(session) << session.error().message;
    return std::move(*session);
  }

  std::shared_ptr<speech::testing::FakeEngine> engine_ = testing::level_engine();
  const SttClock* clock_ = nullptr;
  testing::Lines lines_;
};

TEST_F(SttSessionTest, SeveralVoicesAtOnceGetTheirOwnUtterances) {
  // The size tells the warm-up from speech: utterances are whole 512-sample frames, and 16000 is
  // not a multiple of 512. The white space around the words must be trimmed before the sink sees
  // them.
  engine_->script().run = [](std::span<const float> samples) {
    return std::expected<std::string, EngineError>(samples.size() == 16000 ? "" : "  words \n");
  };
  auto session = start();
  // Alternating 10 ms per voice keeps both utterances open at the same time, so mixing up their
  // state would show.
  for (int t = 0; t < 1000; t += 10) {
    testing::feed_level(session, "alice", kSpeech, 10);
    testing::feed_level(session, "bob", kSpeech, 10);
  }
  // An utterance ends with its 19th quiet frame, 19 * 32 = 608 ms, so 700 ms of quiet is enough to
  // end both before closing.
  for (int t = 0; t < 700; t += 10) {
    testing::feed_level(session, "alice", kQuiet, 10);
    testing::feed_level(session, "bob", kQuiet, 10);
  }
  auto lines = lines_.wait_for(2);
  close_stt_session(session);
  lines = lines_.all();
  std::vector<HeardLine> finals;
  for (const auto& l : lines) {
    if (l.done) finals.push_back(l);
  }
  ASSERT_EQ(finals.size(), 2u);
  std::set<std::string> speakers{finals[0].speaker, finals[1].speaker};
  EXPECT_EQ(speakers, (std::set<std::string>{"alice", "bob"}));
  EXPECT_NE(finals[0].id, finals[1].id);
  for (const auto& l : finals) {
    EXPECT_EQ(l.text, "words");
    EXPECT_GT(l.end, l.start);
  }
  EXPECT_EQ(engine_->streams_made(), 2);
}

TEST_F(SttSessionTest, CloseFlushesSpeechInProgressAndJoinsBothThreads) {
  engine_->script().texts = {"", "the last words"};
  auto session = start();
  // 600 ms make 18 whole frames: enough voiced ones to survive the flush, which drops fewer than
  // 8, but too few for an interim, which comes 31 frames after the start. Hence exactly one line.
  testing::feed_level(session, "alice", kSpeech, 600);  // mid-sentence, no pause
  close_stt_session(session);
  auto lines = lines_.all();  // no wait: close returns after the last line went out
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].done);
  EXPECT_EQ(lines[0].text, "the last words");
  // The session object is still in scope, so these zeros show that closing itself frees the
  // stream, the decoding session and the models, without waiting for the destructor.
  EXPECT_EQ(engine_->live_streams(), 0);
  EXPECT_EQ(engine_->live_sessions(), 0);
  EXPECT_EQ(engine_->live_models(), 0);
  testing::feed_level(session, "alice", kSpeech, 100);  // dropped without a word
  close_stt_session(session);                           // harmless
  EXPECT_EQ(lines_.all().size(), 1u);
}

TEST_F(SttSessionTest, FinalsQueuedAtCloseAreAllTranscribedBeforeItReturns) {
  std::latch busy(1);
  std::latch release(1);
  std::atomic<int> runs = 0;
  engine_->script().run = [&](std::span<const float>) -> std::expected<std::string, EngineError> {
    int n = runs++;
    // Run 0 is the warm-up, made while opening; blocking there would hang start().
    if (n == 1) {  // the first utterance after the warm-up holds the model
      busy.count_down();
      release.wait();
    }
    return "line " + std::to_string(n);
  };
  auto session = start();
  // The four voices need 4 * 120 = 480 chunks, which fit in the input even if none is taken out
  // meanwhile. With 500 ms of speech each, no utterance is long enough for an interim, so four
  // lines mean four finals.
  for (const char* voice : {"a", "b", "c", "d"}) {
    testing::feed_level(session, voice, kSpeech, 500);
    testing::feed_level(session, voice, kQuiet, 700);
  }
  busy.wait();
  // Closing waits for the held run, so it goes on a thread of its own while this one opens the
  // latch.
  std::jthread closer([&] { close_stt_session(session); });
  release.count_down();
  closer.join();
  auto lines = lines_.all();
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& l : lines) EXPECT_TRUE(l.done);
}

TEST_F(SttSessionTest, AChunkOfferedToAFullInputIsDropped) {
  std::latch stalled(1);
  std::latch release(1);
  std::atomic<int> frames = 0;
  engine_->script().probability = [&](std::span<const float>) {
    // Only the first frame stalls the listen thread; later frames pass straight through once it is
    // released.
    if (frames++ == 0) {
      stalled.count_down();
      release.wait();
    }
    return 0.1f;
  };
  auto session = start();
  // 1536 samples at 48 kHz make exactly one 512-sample frame at 16 kHz.
  std::vector<float> chunk(1536, kQuiet);
  feed_voice_audio(session, "a", chunk);
  // The first chunk must have left the input before the rest are offered, or it would take up one
  // of the places being counted.
  stalled.wait();
  for (int i = 0; i < 1001; ++i) feed_voice_audio(session, "a", chunk);
  release.count_down();
  close_stt_session(session);
  // One frame was already being processed, and of the 1001 chunks offered during the stall 1000
  // fitted and one was dropped. Closing drains what was queued, so the count is final.
  EXPECT_EQ(frames.load(), 1 + 1000);
}

TEST_F(SttSessionTest, AFailingRunCostsOnlyItsUtterance) {
  testing::LogCapture log;
  std::atomic<int> runs = 0;
  engine_->script().run = [&](std::span<const float>) -> std::expected<std::string, EngineError> {
    // Run 0 is the warm-up, so the failure hits the first utterance. The second comes from the
    // same voice and shows that the voice carries on.
    if (runs++ == 1) return std::unexpected(EngineError{"run", Status::BackendFailure});
    return std::string("fine");
  };
  auto session = start();
  testing::feed_level(session, "a", kSpeech, 500);
  testing::feed_level(session, "a", kQuiet, 700);
  testing::feed_level(session, "a", kSpeech, 500);
  testing::feed_level(session, "a", kQuiet, 700);
  close_stt_session(session);
  auto lines = lines_.all();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "fine");
  EXPECT_TRUE(log.contains("warning transcribing "));
  EXPECT_TRUE(log.contains(" s: run: recogniser failure (status 5)"));
}

TEST_F(SttSessionTest, SamplesThatAreNotNumbersDoNotPoisonAVoice) {
  testing::LogCapture log;
  // The flags are atomic because the scripts run on the session's threads: frames on the listen
  // thread, utterances on the transcribe thread.
  std::atomic<bool> finite_frames = true;
  std::atomic<bool> finite_runs = true;
  auto all_finite = [](std::span<const float> s) {
    return std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); });
  };
  engine_->script().probability = [&](std::span<const float> frame) {
    if (!all_finite(frame)) finite_frames = false;
    float sum = 0;
    for (float v : frame) sum += v;
    return sum / float(frame.size()) > 0.3f ? 0.9f : 0.1f;
  };
  engine_->script().run = [&](std::span<const float> s) -> std::expected<std::string, EngineError> {
    if (!all_finite(s)) finite_runs = false;
    return std::string("heard");
  };
  auto session = start();
  std::vector<float> bad(480, kSpeech);
  // Each output of the resampling filter is a sum over several inputs, so one NaN would spread to
  // its neighbours; a frame's mean would then be NaN too, and the comparison with 0.3 would call
  // it quiet.
  bad[10] = std::numeric_limits<float>::quiet_NaN();
  bad[20] = std::numeric_limits<float>::infinity();
  testing::feed_level(session, "a", kSpeech, 300);
  feed_voice_audio(session, "a", bad);
  testing::feed_level(session, "a", kSpeech, 300);
  testing::feed_level(session, "a", kQuiet, 700);
  close_stt_session(session);
  EXPECT_TRUE(finite_frames);
  EXPECT_TRUE(finite_runs);
  auto lines = lines_.all();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "heard");
  EXPECT_TRUE(log.contains("2 samples that are not finite numbers set to zero"));
}

TEST_F(SttSessionTest, AnInterimVoidedByAnEmptyFinalIsFollowedByAnEmptyLine) {
  // The final is heard as white space alone, which counts as no text.
  engine_->script().texts = {"", "  partial words \n", " \n\t"};
  auto session = start();
  // 1100 ms make 34 whole frames. The interim comes with frame 31, and the next would need frame
  // 62.
  testing::feed_level(session, "a", kSpeech, 1100);  // long enough for one interim
  // Waiting here makes sure the interim has taken the second scripted text before the quiet that
  // brings the final is fed.
  auto interim = lines_.wait_for(1);
  ASSERT_EQ(interim.size(), 1u);
  testing::feed_level(session, "a", kQuiet, 700);
  close_stt_session(session);
  auto lines = lines_.all();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].done);
  EXPECT_EQ(lines[0].text, "partial words");
  EXPECT_TRUE(lines[1].done);
  EXPECT_EQ(lines[1].text, "");
  // The shared id is what lets a receiver clear the partial text it has already shown.
  EXPECT_EQ(lines[1].id, lines[0].id);
}

TEST_F(SttSessionTest, ASilentVoiceIsFlushedAndForgottenAfter800Milliseconds) {
  testing::ManualClock clock;
  clock_ = &clock;
  engine_->script().texts = {"", "cut off"};
  auto session = start();
  const WallTime base_wall = clock.wall_now();
  clock.advance(std::chrono::seconds(2));
  testing::feed_level(session, "digital silence", 0.0f, 1000);
  // 640 ms make exactly 20 frames, the last one completed by the last chunk: time moves on
  // only once the listen thread has taken every chunk in.
  testing::feed_level(session, "a", kSpeech, 640);
  ASSERT_TRUE(testing::eventually([&] { return engine_->frames_fed() == 20; }));
  // One second exceeds the 800 ms limit. Nothing more is fed and the session stays open, so the
  // line can come only from the sweep.
  clock.advance(std::chrono::milliseconds(1000));
  auto lines = lines_.wait_for(1);  // the next sweep, within 200 ms
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].done);
  EXPECT_EQ(lines[0].text, "cut off");
  // The chunks were stamped 2 s after the start; the frames run back from there.
  EXPECT_GT(lines[0].start, std::chrono::milliseconds(1300));
  // Twenty frames last 640 ms; counted back from 2000 ms they begin at about 1360 ms, inside both
  // bounds.
  EXPECT_LE(lines[0].start, std::chrono::seconds(2));
  // The line's wall-clock time counts 100 ns units since 1601: the fake wall clock stood at
  // 1,700,000,000 s after 1970 when the session started.
  EXPECT_EQ(lines[0].at, 133'444'736'000'000'000u + lines[0].start.count() / 100);
  // Utterance ids start from the wall clock in milliseconds when "stt-listen" starts.
  const auto base_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(base_wall.time_since_epoch()).count());
  // The listen thread may read the clock before or after the test's 2 s advance, so the first id
  // is the base plus 1 or plus 2001.
  EXPECT_TRUE(lines[0].id == base_ms + 1 || lines[0].id == base_ms + 2001) << lines[0].id;
  // Both voices are forgotten and their streams freed.
  EXPECT_TRUE(testing::eventually([&] { return engine_->live_streams() == 0; }));
  // Pure digital silence never reached the voice-activity model.
  EXPECT_EQ(engine_->frames_fed(), 20u);
  close_stt_session(session);
}

TEST_F(SttSessionTest, AVoiceWithoutAVadStreamLosesItsChunksUntilOneCanBeMade) {
  testing::LogCapture log;
  engine_->script().fail_vad_stream = true;
  engine_->script().texts = {"", "second try"};
  auto session = start();
  testing::feed_level(session, "a", kSpeech, 1000);  // 100 chunks, each dropped
  const std::string warning =
      "warning no VAD for a voice: vad session init: recogniser failure (status 5)";
  // All 100 warnings must be in before the fault is lifted; a chunk still queued would otherwise
  // get a stream and lengthen the utterance. One warning per chunk also shows that making the
  // stream is tried again each time.
  ASSERT_TRUE(testing::eventually([&] {
    return std::ranges::count_if(log.lines(), [&](const std::string& line) {
             return line.starts_with(warning);
           }) == 100;
  }));
  {
    // The listen thread reads the script, so the change is made under the engine's lock, which the
    // inner block gives back before feeding resumes.
    auto held = engine_->lock();
    engine_->script().fail_vad_stream = false;
  }
  testing::feed_level(session, "a", kSpeech, 1000);
  testing::feed_level(session, "a", kQuiet, 700);
  close_stt_session(session);
  auto lines = lines_.all();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "second try");
  // Only the second second of speech is in the utterance (with its short quiet tail).
  EXPECT_LT(lines[0].end - lines[0].start, std::chrono::milliseconds(1500));
  // Failed attempts are not counted, so the one stream is the one made after the fault was lifted.
  EXPECT_EQ(engine_->streams_made(), 1);
}

TEST_F(SttSessionTest, AFailingVadFeedCountsAsSilence) {
  testing::LogCapture log;
  engine_->script().fail_vad_feed = true;
  auto session = start();
  testing::feed_level(session, "a", kSpeech, 1000);
  testing::feed_level(session, "a", kQuiet, 700);
  close_stt_session(session);
  EXPECT_TRUE(lines_.all().empty());
  // With every feed failing no frame counts as voiced, so no utterance starts and the speech model
  // gets nothing to do.
  EXPECT_EQ(engine_->run_sizes().size(), 1u);  // the warm-up alone
  EXPECT_TRUE(log.contains("warning VAD: vad stream feed: recogniser failure (status 5)"));
}

}  // namespace
}  // namespace orvix_stt
