// Recording transcription: reading recorded sound, what a request gives (models, sources,
// progress, lines in time order), one transcription at a time in the process, cancels, and a
// spoken recording heard by the real speech models.
#include "core/recorded/recording_transcription.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <future>
#include <thread>

#include "core/recorded/audio_file_reader.h"
#include "core/speech_session/recorded_speech.h"
#include "core/testing/recorded_audio_file.h"
#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace orvix_core::recorded {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test gets a folder of its own, named by process id and test name, so tests running side by
// side in several processes don't write over each other's files. TearDown removes it with all it
// holds. The two aliases of this class only give their tests a suite name of their own.
class RecordedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvix-recorded-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes at 48 kHz, so a reader asked for 16 kHz has to resample. A failed write marks the test
  // as failed but still returns the path, since a method that returns a value can't use ASSERT;
  // the test then goes on with a file that may not be there.
  fs::path m4a(const std::string& name, const std::vector<float>& samples, int channels = 1) {
    const auto path = dir_ / name;
    auto written = testing::write_m4a(path, samples, 48000, channels);
    EXPECT_TRUE(written) << written.error();
    return path;
  }

  fs::path dir_;
};

using RecordedAudioFile = RecordedFiles;

TEST_F(RecordedAudioFile, ReadsAStereoM4aAsMonoAtTheAskedRate) {
  const auto path = m4a("call.m4a", testing::tone(440, 1.5f, 48000), 2);
  auto reader = AudioFileReader::open(path, 16000);
  ASSERT_TRUE(reader) << reader.error();
  // 1.5 s at the asked 16000 Hz is 24000 samples, not the 72000 written per channel. The 1500 of
  // slack is about 94 ms, room for what the encoder adds at the ends.
  EXPECT_NEAR(static_cast<double>(reader->expected_samples()), 24000, 1500);
  std::vector<float> all;
  while (true) {
    auto block = reader->read();
    ASSERT_TRUE(block) << block.error();
    // An empty block is the end of the file and an error is a separate result, so the two can't be
    // mistaken for each other.
    if (block->empty()) break;
    all.insert(all.end(), block->begin(), block->end());
  }
  EXPECT_NEAR(static_cast<double>(all.size()), 24000, 1500);
  // The middle of the tone: the two equal channels averaged into one, at the tone's own level
  // (a sine of peak 0.5), neither lost nor made louder.
  double sum = 0;
  // Samples 4000 to 20000 are the second from 0.25 s to 1.25 s, away from both ends, where padding
  // would lower the level. The RMS should be 0.5 / sqrt(2), about 0.354; adding the channels
  // instead of averaging them would give about 0.707, far outside the 0.03 allowed.
  for (std::size_t i = 4000; i < 20000; ++i) sum += all[i] * all[i];
  EXPECT_NEAR(std::sqrt(sum / 16000), 0.5 / std::sqrt(2.0), 0.03);
  EXPECT_TRUE(reader->read() && reader->read()->empty()) << "the end stays the end";
}

TEST_F(RecordedAudioFile, WhatIsNoRecordingIsRefusedWithAReason) {
  const auto whole = m4a("whole.m4a", testing::tone(440, 1.0f, 48000));
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before a reader opens it.
  std::ofstream(dir_ / "cut.m4a", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(dir_ / "notes.m4a") << "not a recording\n";
  for (const char* name : {"missing.m4a", "cut.m4a", "notes.m4a"}) {
    SCOPED_TRACE(name);
    auto reader = AudioFileReader::open(dir_ / name, 16000);
    // A refusal counts whether it comes from open or from a later read, because a damaged file may
    // open well and only fail further in.
    bool failed = !reader;
    while (reader) {  // a file that opens must fail while it is read
      auto block = reader->read();
      if (!block) failed = true;
      if (!block || block->empty()) break;
    }
    EXPECT_TRUE(failed);
    // The fixed prefix is checked only for files refused at open; an error met while reading may
    // be worded differently.
    if (!reader) {
      EXPECT_TRUE(reader.error().starts_with("couldn't open the file: ")) << reader.error();
    }
  }
}

// Hears every voice as one piece at its end: "{speaker's samples}" at 250 ms into the voice.
class CountingSpeech final : public RecordedSpeech {
 public:
  std::function<void()> on_feed;
  // Returns no pieces, so a voice gives nothing until end_voice. The hook runs inside the call,
  // which lets a test hold the transcription in the middle of a voice.
  std::vector<HeardPiece> feed(std::span<const float> samples) override {
    fed_ += samples.size();
    if (on_feed) on_feed();
    return {};
  }
  std::vector<HeardPiece> end_voice() override {
    // The exchange sets the count back to zero, so a speech used for several voices doesn't add
    // one voice's samples to the next. The division drops the remainder: 32500 samples give "32".
    return {{std::to_string(std::exchange(fed_, 0) / 1000), 250}};
  }

 private:
  std::size_t fed_ = 0;
};

// Leaves `turns` unset; a test that wants several transcriptions to share a queue sets it on the
// returned request.
RecordingTranscriptionRequest request(std::vector<RecordingSource> sources = {}) {
  return {.model = {.id = "parakeet", .file = "parakeet.gguf"},
          .models_dir = "/models",
          .language = "en",
          .sources = std::move(sources)};
}

// Takes what is there without waiting, so the list is complete only once the run that sends into
// the channel has returned.
std::vector<RecordedEvent> all_events(RecordedChannel& events) {
  std::vector<RecordedEvent> out;
  while (auto e = events.try_receive()) out.push_back(std::move(*e));
  return out;
}

using RecordingTranscription = RecordedFiles;

TEST_F(RecordingTranscription, WhatARequestGives) {
  struct Case {
    const char* name;
    std::vector<RecordingSource> sources;
    // Whether the fake opener below hands out a speech or fails as if the model file were missing.
    bool opens;
    std::optional<std::string> failure;  // none: an empty transcript
  };
  // The second case has a source as well, yet the model's failure is the one message expected. In
  // the third the message begins with the bare file name, not the whole path in the test's folder,
  // followed by the reader's own reason.
  const Case cases[] = {
      {"no sources, the models load", {}, true, std::nullopt},
      {"a model is missing", {{"", "/v/a.m4a", 0}}, false, "loading parakeet.gguf: no such file"},
      {"a source that cannot be read",
       {{"", dir_ / "gone.m4a", 0}},
       true,
       "gone.m4a: couldn't open the file: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int opened = 0;
    fs::path model_seen, vad_seen;
    std::optional<std::string> language_seen;
    // Captures locals by reference, which works because run_recording_transcription does its work
    // on this thread and returns before they go out of scope.
    OpenRecordedSpeech open = [&](const fs::path& model, const fs::path& vad,
                                  const std::optional<std::string>& language)
        -> std::expected<std::unique_ptr<RecordedSpeech>, std::string> {
      ++opened;
      model_seen = model;
      vad_seen = vad;
      language_seen = language;
      if (!c.opens) return std::unexpected(std::string("loading parakeet.gguf: no such file"));
      return std::make_unique<CountingSpeech>();
    };
    RecordedChannel events;
    std::atomic<bool> cancel{false};
    run_recording_transcription(request(c.sources), events, cancel, open);
    auto sent = all_events(events);
    // One message also means no progress was sent: neither an empty list of sources nor a failure
    // reports any before its result.
    ASSERT_EQ(sent.size(), 1u) << "exactly one message";
    if (c.failure) {
      ASSERT_TRUE(std::holds_alternative<Failed>(sent[0]));
      EXPECT_EQ(std::get<Failed>(sent[0]).text, *c.failure);
    } else {
      ASSERT_TRUE(std::holds_alternative<Transcribed>(sent[0]));
      EXPECT_TRUE(std::get<Transcribed>(sent[0]).lines.empty());
    }
    // The models are opened once in all three cases, even with no source to hear or with one that
    // can't be read.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(model_seen, "/models/parakeet.gguf");
    // The request names no voice detection model, so this file name comes from the transcription
    // itself, joined to the same models folder.
    EXPECT_EQ(vad_seen, "/models/silero-vad-v6.2-F32.gguf");
    EXPECT_EQ(language_seen, "en");
  }
}

TEST_F(RecordingTranscription, EachVoiceIsHeardWholeWithProgressAndTheLinesGoByTime) {
  // Ann's file starts 2 s into the call and lasts 1 s, Bob's starts with it and lasts 2 s;
  // a file that starts before the call is clamped to its start.
  const auto ann = m4a("Ann.m4a", testing::tone(300, 1.0f, 48000));
  const auto bob = m4a("Bob.m4a", testing::tone(500, 2.0f, 48000));
  const auto early = m4a("early.m4a", testing::tone(700, 0.5f, 48000));
  RecordedChannel events;
  std::atomic<bool> cancel{false};
  // The sources are given as Ann, Bob, early, while the lines are expected as early, Bob, Ann.
  // Output left in source order would therefore fail.
  run_recording_transcription(
      request({{"Ann", ann, 2000}, {"Bob", bob, 0}, {"", early, -1000}}), events, cancel,
      [](auto&&...) -> std::expected<std::unique_ptr<RecordedSpeech>, std::string> {
        return std::make_unique<CountingSpeech>();
      });
  auto sent = all_events(events);
  ASSERT_GE(sent.size(), 3u);
  float last = 0;
  // The last message is the result, so the loop stops one short of it. Each progress must be
  // strictly above the one before, starting above 0. A fraction counted anew for each file would
  // drop back at the second file and fail here.
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    ASSERT_TRUE(std::holds_alternative<Progress>(sent[i])) << i;
    EXPECT_GT(std::get<Progress>(sent[i]).done, last);
    last = std::get<Progress>(sent[i]).done;
  }
  EXPECT_GE(last, 0.95f);
  EXPECT_LE(last, 1.0f);
  ASSERT_TRUE(std::holds_alternative<Transcribed>(sent.back()));
  const auto& lines = std::get<Transcribed>(sent.back()).lines;
  ASSERT_EQ(lines.size(), 3u);
  // Each voice's sound reached the speech whole (thousands of samples at 16 kHz, give or take
  // the encoder's padding), and each line sits at its file's start plus its offset.
  EXPECT_EQ(lines[0].speaker, "");
  // The offset is added before clamping: -1000 + 250 is -750, which becomes 0. Clamping the start
  // first would give 250, the same time as Bob's line.
  EXPECT_EQ(lines[0].at_ms, 0u);
  EXPECT_EQ(lines[1].speaker, "Bob");
  EXPECT_EQ(lines[1].at_ms, 250u);
  // 2 s at 16 kHz is 32000 samples, so the text is "32". Ann's 1 s below gives "16".
  EXPECT_NEAR(std::stoi(lines[1].text), 32, 1);
  EXPECT_EQ(lines[2].speaker, "Ann");
  // Ann's start at 2000 ms plus the 250 ms offset of the piece.
  EXPECT_EQ(lines[2].at_ms, 2250u);
  EXPECT_NEAR(std::stoi(lines[2].text), 16, 1);
}

TEST_F(RecordingTranscription, ACancelWhileHearingEndsWithoutAResult) {
  const auto call = m4a("call.m4a", testing::tone(300, 3.0f, 48000));
  // The first block waits in the speech until the cancel is given, so that the job is surely
  // still hearing when it comes (a fast model would otherwise finish first).
  std::atomic<bool> fed{false};
  std::atomic<bool> cancelled{false};
  auto job = spawn_recording_transcription(
      request({{"", call, 0}}),
      [&](auto&&...) -> std::expected<std::unique_ptr<RecordedSpeech>, std::string> {
        auto speech = std::make_unique<CountingSpeech>();
        // The hook refers to the test's flags, which stay alive because the test doesn't return
        // before the channel has closed. Once `cancelled` is set, later blocks pass without
        // waiting.
        speech->on_feed = [&] {
          fed = true;
          while (!cancelled) std::this_thread::sleep_for(1ms);
        };
        return speech;
      });
  while (!fed) std::this_thread::sleep_for(1ms);
  // The cancel has to be stored before the hook is let go. The other way round, the job could hear
  // the rest and send a result before it saw the cancel.
  job.cancel->store(true);
  cancelled = true;
  // receive waits for a message and gives nothing once the channel is closed, so leaving this loop
  // also shows that the cancelled job came to an end.
  while (auto event = job.events->receive()) {
    EXPECT_TRUE(std::holds_alternative<Progress>(*event)) << "only progress, never a result";
  }
}

TEST(RecordingTranscriptionSlot, OneAtATimeAndACancelWhileWaitingSendsNothing) {
  using Opened = std::expected<std::unique_ptr<RecordedSpeech>, std::string>;
  // The first holds the slot while its models load.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> first_loading{false};
  // Requests holding the same turns object wait for one another. The `apart` request below doesn't
  // hold it, so it is not queued behind the first.
  auto turns = std::make_shared<TranscriptionTurns>();
  auto taking_turns = [&] {
    auto asked = request();
    asked.turns = turns;
    return asked;
  };
  auto first = spawn_recording_transcription(taking_turns(), [&](auto&&...) -> Opened {
    first_loading = true;
    released.wait();
    return std::make_unique<CountingSpeech>();
  });
  while (!first_loading) std::this_thread::sleep_for(1ms);

  // This opener fails on purpose: a Failed message can't be confused with the first one's
  // Transcribed, and it shows that the second did get its turn.
  auto second = spawn_recording_transcription(
      taking_turns(), [](auto&&...) -> Opened { return std::unexpected(std::string("second")); });
  auto cancelled = spawn_recording_transcription(
      taking_turns(), [](auto&&...) -> Opened { return std::make_unique<CountingSpeech>(); });
  auto apart = spawn_recording_transcription(
      request(), [](auto&&...) -> Opened { return std::unexpected(std::string("apart")); });
  cancelled.cancel->store(true);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(cancelled.events->receive()) << "a cancelled wait ends without a message";
  // The first still holds the slot here, so an answer within a second means that the cancel itself
  // ended the wait, not a turn coming free.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  auto apart_message = apart.events->receive();
  EXPECT_TRUE(apart_message && std::holds_alternative<Failed>(*apart_message))
      << "another owner's transcription waits for nobody";
  // That nothing was sent can only be seen by giving it time to happen. A slow machine doesn't
  // make this check fail, since the second can't start before the release.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(second.events->try_receive()) << "the second waits for the first";

  release.set_value();
  // The first request has no sources, so once its models have loaded it goes straight to an empty
  // transcript.
  auto first_message = first.events->receive();
  ASSERT_TRUE(first_message && std::holds_alternative<Transcribed>(*first_message));
  auto second_message = second.events->receive();
  ASSERT_TRUE(second_message && std::holds_alternative<Failed>(*second_message));
  EXPECT_FALSE(second.events->receive()) << "the channel closes after the one message";
}

// One matching word is enough, since a real model may get others wrong. The search minds upper and
// lower case and also matches inside words: "come" is found in "welcome", but "hello" is not found
// in "Hello". An empty list gives false.
bool has_any_word(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

TEST_F(RecordingTranscription, ASpokenRecordingIsHeardByTheRealModels) {
  const auto vad = speech::testing::built_vad_model();
  const auto english = speech::testing::built_english_model();
  if (!vad || !english) GTEST_SKIP() << "the build could not make the speech models";
  // A request carries a single models folder, so both files must lie in the same one.
  ASSERT_EQ(vad->parent_path(), english->parent_path());
  auto first =
      speech::testing::speak("Hello, this is a test of the speech recognition system.", 48000);
  auto second = speech::testing::speak("Good morning everyone, welcome to the meeting.", 48000);
  ASSERT_TRUE(first && second);
  std::vector<float> audio(48000, 0.0f);
  audio.insert(audio.end(), first->begin(), first->end());
  // Two seconds of silence between the sentences, long enough for them to be heard as two pieces
  // and so give two lines.
  audio.insert(audio.end(), 48000 * 2, 0.0f);
  // Taken before the second sentence is appended, so this is its start in milliseconds. If the
  // first sentence lasted 3 s, the size would be 288000 samples and the start 6000 ms.
  const auto second_at = audio.size() * 1000 / 48000;
  audio.insert(audio.end(), second->begin(), second->end());
  audio.insert(audio.end(), 48000, 0.0f);
  const auto call = m4a("call.m4a", audio);

  RecordedChannel events;
  std::atomic<bool> cancel{false};
  RecordingTranscriptionRequest asked{.model = {.id = "en", .file = english->filename().string()},
                                      .models_dir = vad->parent_path(),
                                      .language = "en",
                                      .sources = {{"", call, 5000}}};
  run_recording_transcription(asked, events, cancel,
                              speech_session::recorded_speech_opener(speech::make_local_engine()));
  auto sent = all_events(events);
  // back() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(sent.empty());
  ASSERT_TRUE(std::holds_alternative<Transcribed>(sent.back()))
      << std::get<Failed>(sent.back()).text;
  const auto& lines = std::get<Transcribed>(sent.back()).lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(has_any_word(lines[0].text, {"hello", "this", "test", "recognition", "system"}))
      << lines[0].text;
  EXPECT_TRUE(has_any_word(lines[1].text, {"morning", "everyone", "welcome", "come", "meeting"}))
      << lines[1].text;
  // Times from the file's start (1 s of silence, the pre-roll a little before), plus 5 s.
  EXPECT_NEAR(static_cast<double>(lines[0].at_ms), 6000, 500);
  // With a second sentence starting 6000 ms into the file, the line is expected at 11000 ms, give
  // or take half a second.
  EXPECT_NEAR(static_cast<double>(lines[1].at_ms), 5000.0 + static_cast<double>(second_at), 500);
}

}  // namespace
}  // namespace orvix_core::recorded
