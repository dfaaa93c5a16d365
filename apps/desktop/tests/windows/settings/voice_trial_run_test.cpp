// The voice trial: the fake microphone's WAV reading, its player, the trial's choice of audio
// source and its failures over a scripted speech engine, and a spoken WAV heard by the real
// models through the settings window's "Try it".

#include "apps/desktop/src/windows/settings/voice_trial_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "apps/desktop/src/windows/settings/trial_audio.h"
#include "apps/desktop/src/windows/settings/trial_microphone.h"
#include "apps/desktop/tests/windows/settings/settings_fixture.h"
#include "core/models/speech_model.h"
#include "core/models/testing/sample_catalogue.h"
#include "platform/speech/local_engine.h"
#include "platform/speech/testing/fake_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace orvix_desktop::settings {
namespace {

namespace fs = std::filesystem;
using settings::TrialEvent;
using Kind = TrialEvent::Kind;

// Copies by the string's length, so zero bytes inside the text are kept.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Writes the lowest byte first whatever the machine's own order: 0.5f has the bits 0x3F000000 and
// becomes 00 00 00 3F.
std::string floats_le(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) {
    std::uint32_t word = 0;
    std::memcpy(&word, &v, sizeof word);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((word >> (8 * b)) & 0xff));
  }
  return out;
}

// A minimal float WAV header: the "data" marker, then the declared length (never read).
std::string wav_of(const std::string& samples) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes in the literal; a plain C string would end at the first of
  // them. The parts add up to 16 + 20 + 4 + 4 bytes, so the samples start at byte 44.
  return "RIFF\x24\0\0\0WAVEfmt "s + std::string(20, '\x01') + "data\xff\xff\xff\xff"s + samples;
}

TEST(TrialWav, SamplesRunFromEightBytesAfterTheFirstDataMarkerToTheEnd) {
  struct Case {
    std::string name;
    std::string file;
    std::optional<std::vector<float>> samples;  // none: "not a WAV"
  };
  // In the third case the marker is at byte 2, so samples start at byte 10 and the later "data" is
  // read as a number, 0x61746164. In "RIFFdata12" the samples would start at byte 12, past the 10
  // bytes there are, which gives an empty list and not an error. Inputs shorter than the marker
  // itself must count as having none.
  const std::vector<Case> cases = {
      {"a float file", wav_of(floats_le({0.5f, -0.25f, 1.0f})),
       std::vector<float>{0.5f, -0.25f, 1.0f}},
      {"trailing bytes of no whole sample", wav_of(floats_le({0.5f}) + "\x01\x02\x03"),
       std::vector<float>{0.5f}},
      {"the first marker counts", "xxdata1234" + floats_le({0.75f}) + "data" + floats_le({2.0f}),
       std::vector<float>{0.75f, std::bit_cast<float>(0x61746164u), 2.0f}},
      {"a marker at the very end", "RIFFdata12", std::vector<float>{}},
      {"a marker with nothing after it", "RIFFdata", std::vector<float>{}},
      {"no marker", "RIFF0000WAVEfmt ", std::nullopt},
      {"three bytes", "dat", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = bytes_of(c.file);
    auto got = wav_float_samples(bytes);
    if (c.samples) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(*got, *c.samples) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), "not a WAV") << c.name;
    }
  }
}

TEST(TrialWav, APlayerEndsWhenStoppedOrWhenItsTrialIsGone) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Ten runs more than the channel can queue, so a player whose trial stops receiving is sure to
  // be held up on a full channel.
  std::vector<float> samples(kRunSamples * (kRunQueue + 10) + 7, 0.25f);

  // The trial takes one run, then goes: the player, blocked on a full channel, ends.
  auto runs = std::make_shared<SampleRunChannel>();
  // The thread gets its own copy of the samples, which are used again below. A pace of zero leaves
  // the channel as the only brake.
  std::thread player(play_samples, samples, runs, stop, std::chrono::milliseconds(0));
  auto first = runs->receive_for(std::chrono::seconds(5));
  ASSERT_TRUE(std::holds_alternative<std::vector<float>>(first));
  EXPECT_EQ(std::get<std::vector<float>>(first).size(), kRunSamples);
  // Has to come before the join: closing the receiving end is what frees the blocked player, and
  // without it the join would never return.
  runs->close_receiver();
  player.join();

  // Runs of 480 with the rest last; then the channel reports the end.
  runs = std::make_shared<SampleRunChannel>();
  // Seven samples over one run, so the player has to send a short last run instead of dropping or
  // padding the rest.
  std::thread all(play_samples, std::vector<float>(kRunSamples + 7, 0.5f), runs, stop,
                  std::chrono::milliseconds(0));
  std::vector<std::size_t> sizes;
  while (true) {
    // The wait is bounded, so a player that neither sends nor ends fails the check below after
    // five seconds instead of hanging the test.
    auto got = runs->receive_for(std::chrono::seconds(5));
    if (auto* run = std::get_if<std::vector<float>>(&got)) {
      sizes.push_back(run->size());
    } else {
      EXPECT_TRUE(std::holds_alternative<SampleRunChannel::Ended>(got));
      break;
    }
  }
  all.join();
  EXPECT_EQ(sizes, (std::vector<std::size_t>{kRunSamples, 7}));

  // Stopped before it starts: nothing is sent and the channel ends.
  stop->store(true);
  runs = std::make_shared<SampleRunChannel>();
  // Called on this thread, which works only because a player that finds the flag set returns
  // without waiting for a receiver. The channel has then already ended, so the receive needs no
  // waiting time.
  play_samples(samples, runs, stop, std::chrono::milliseconds(0));
  EXPECT_TRUE(std::holds_alternative<SampleRunChannel::Ended>(runs->receive_for({})));
}

// The trial over a scripted engine: voice activity follows the level of a frame, and every
// recognition hears "hello there".
class TrialRunner : public ::testing::Test {
 protected:
  TrialRunner() {
    dir = fs::temp_directory_path() / ("orvix-trial-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A frame counts as speech when any sample is above 0.1. The test audio has only 0 and 0.5, so
    // the answer is clear except for where a frame straddles the change.
    engine->script().probability = [](std::span<const float> frame) {
      return std::ranges::any_of(frame, [](float s) { return s > 0.1f; }) ? 1.0f : 0.0f;
    };
    engine->script().run =
        [](std::span<const float>) -> std::expected<std::string, ::speech::EngineError> {
      return "hello there";
    };
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // a trial reads it.
    std::ofstream(dir / "voice.wav", std::ios::binary) << wav_of(voice_floats());
    // Holds no "data" marker, which is what makes it "not a WAV".
    std::ofstream(dir / "noise.bin", std::ios::binary) << "RIFF0000WAVE";
  }
  ~TrialRunner() override { fs::remove_all(dir); }

  // Half a second of speech between silences, as little-endian floats.
  static std::string voice_floats() {
    std::string out;
    const std::string quiet = floats_le({0.0f});
    const std::string loud = floats_le({0.5f});
    // At 48000 samples a second this is 0.5 s of silence, 0.5 s of speech and 1 s of silence:
    // 96000 samples, or 200 runs of 480.
    for (int i = 0; i < 24000; ++i) out += quiet;
    for (int i = 0; i < 24000; ++i) out += loud;
    for (int i = 0; i < 48000; ++i) out += quiet;
    return out;
  }

  VoiceTrialDeps deps(std::map<std::string, std::string> env) {
    // Looks names up in a map instead of the process's environment, so a variable that is set but
    // empty stays distinct from one that is not set, and cases cannot disturb each other.
    return VoiceTrialDeps{
        .engine = engine,
        .env = [env = std::move(env)](const char* name) -> std::optional<std::string> {
          auto it = env.find(name);
          if (it == env.end()) return std::nullopt;
          return it->second;
        },
        .microphone = [this](std::shared_ptr<SampleRunChannel> runs,
                             std::shared_ptr<const std::atomic<bool>> stop)
            -> std::expected<void, std::string> {
          ++microphone_opened;
          auto samples = wav_float_samples(bytes_of(wav_of(voice_floats())));
          // Detached, as a microphone has no one to join it. The thread owns the samples and
          // shares the channel and the stop flag, so it needs nothing from this call once it has
          // returned. At 1 ms a run the two seconds of audio take about 0.2 s.
          std::thread(play_samples, std::move(*samples), std::move(runs), std::move(stop),
                      std::chrono::milliseconds(1))
              .detach();
          return {};
        },
        .pace = std::chrono::milliseconds(1)};
  }

  std::expected<void, std::string> run(const VoiceTrialDeps& d) {
    // One fixture runs several trials, so each starts with an empty list of events.
    events.clear();
    return run_voice_trial(
        "fake-asr.gguf", dir, "en", stop,
        [this](TrialEvent e) {
          std::lock_guard lock(mutex);
          events.push_back(std::move(e));
        },
        d);
  }
  // Only finished lines count; the same words in a line still being heard would not do.
  bool heard(const std::string& text) {
    return std::ranges::any_of(events, [&](const TrialEvent& e) {
      return e.kind == Kind::Line && e.done && e.text == text;
    });
  }
  bool listening() {
    return std::ranges::any_of(events,
                               [](const TrialEvent& e) { return e.kind == Kind::Listening; });
  }

  fs::path dir;
  std::shared_ptr<::speech::testing::FakeEngine> engine =
      std::make_shared<::speech::testing::FakeEngine>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  int microphone_opened = 0;
  std::mutex mutex;
  std::vector<TrialEvent> events;
};

TEST_F(TrialRunner, TheSwitchChoosesTheMicrophoneOrTheWavFile) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::optional<std::string> error;  // none: heard "hello there"
    bool microphone;
  };
  const std::string voice = (dir / "voice.wav").string();
  // What decides is whether the switch is present, not its value: a file named without the switch
  // is ignored, while an empty switch turns the microphone off. "/nowhere" would fail if it were
  // read, which shows that the newer name goes first.
  const std::vector<Case> cases = {
      {"no switch: the microphone", {{"ORVIX_FAKE_MIC", voice}}, std::nullopt, true},
      {"an empty switch counts",
       {{"ORVIX_NO_MIC", ""}, {"ORVIX_FAKE_MIC", voice}},
       std::nullopt,
       false},
      {"the older names",
       {{"YANTCALL_NO_MIC", "1"}, {"YANTCALL_FAKE_MIC", voice}},
       std::nullopt,
       false},
      {"the newer file name wins",
       {{"ORVIX_NO_MIC", "1"}, {"ORVIX_FAKE_MIC", voice}, {"YANTCALL_FAKE_MIC", "/nowhere"}},
       std::nullopt,
       false},
      {"no file named", {{"ORVIX_NO_MIC", "1"}}, "ORVIX_FAKE_MIC: a WAV to speak", false},
      {"not a WAV",
       {{"ORVIX_NO_MIC", "1"}, {"ORVIX_FAKE_MIC", (dir / "noise.bin").string()}},
       "not a WAV",
       false},
      {"no such file",
       {{"ORVIX_NO_MIC", "1"}, {"ORVIX_FAKE_MIC", (dir / "gone.wav").string()}},
       "cannot read " + (dir / "gone.wav").string() + ": No such file or directory",
       false},
  };
  for (const Case& c : cases) {
    microphone_opened = 0;
    // Compared again after the trial, on success and on failure alike, to show that every path
    // closes the session it opened.
    const int sessions_before = engine->live_sessions();
    auto result = run(deps(c.env));
    EXPECT_EQ(microphone_opened, c.microphone ? 1 : 0) << c.name;
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
      // A source that cannot be opened has to fail before the trial says it is listening.
      EXPECT_FALSE(listening()) << c.name;
    } else {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_TRUE(listening()) << c.name;
      EXPECT_TRUE(heard("hello there")) << c.name;
      EXPECT_NE(events.front().kind, Kind::Line) << c.name << ": Listening comes first";
    }
    EXPECT_EQ(engine->live_sessions(), sessions_before) << c.name << ": the session is closed";
  }
}

TEST_F(TrialRunner, AMissingModelFailsBeforeAnyAudio) {
  // The path is the one that run passes on, the folder joined with "fake-asr.gguf". The model
  // loads before a source is chosen, so the microphone count stays at zero.
  engine->fail_load(dir / "fake-asr.gguf", ::speech::Status::FileUnreadable);
  auto result = run(deps({}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("loading " + (dir / "fake-asr.gguf").string() + ": "))
      << result.error();
  EXPECT_EQ(microphone_opened, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(TrialRunner, StoppingEndsTheTrialAsASuccess) {
  // Stopped before it starts: no model is even loaded.
  stop->store(true);
  EXPECT_TRUE(run(deps({})));
  // The flag is looked at before the model is loaded, and a trial stopped that early is still a
  // success.
  EXPECT_TRUE(engine->loaded_paths().empty());
  EXPECT_TRUE(events.empty());

  // A source that would play for ten minutes: the stop flag ends the trial at once.
  stop->store(false);
  // 28.8 million samples, or 60000 runs, which at 10 ms each last ten minutes. It is loud
  // throughout, so no silence can end the speech before the stop does.
  const std::vector<float> long_voice(48000 * 600, 0.5f);
  VoiceTrialDeps d = deps({});
  d.microphone =
      [&](std::shared_ptr<SampleRunChannel> runs,
          std::shared_ptr<const std::atomic<bool>> s) -> std::expected<void, std::string> {
    // The samples are copied into the thread, so both trials below get the full recording and the
    // detached thread does not lean on this test's local.
    std::thread(play_samples, long_voice, std::move(runs), std::move(s),
                std::chrono::milliseconds(10))
        .detach();
    return {};
  };
  // The trial keeps this thread busy until it ends, so the flag has to be set from another one.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop->store(true);
  });
  EXPECT_TRUE(run(d));
  // Joined before the flag is cleared; a late store would otherwise stop the next trial and hide
  // whether its length ended it.
  stopper.join();
  EXPECT_TRUE(listening());

  // The same source with no stop: the trial's length cuts it.
  stop->store(false);
  // Far shorter than the source, and nobody sets the flag now, so only this limit can end the
  // trial, again as a success.
  d.length = std::chrono::milliseconds(300);
  EXPECT_TRUE(run(d));
}

// The default microphone through PulseAudio (the test session's null sink's monitor): runs of
// 10 ms arrive while the trial wants them, and the stop flag ends the recording thread.
TEST(TrialMicrophone, RecordsTenMillisecondRunsUntilStopped) {
  auto runs = std::make_shared<SampleRunChannel>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto started = start_trial_microphone(runs, stop);
  if (!started) GTEST_SKIP() << started.error() << " (no sound server in this session)";
  int received = 0;
  // One deadline covers both loops: the twenty runs, some 0.2 s of sound, and the wait for the
  // end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received < 20 && std::chrono::steady_clock::now() < deadline) {
    // A receive that times out is simply tried again; only an early end of the channel is a
    // failure.
    auto got = runs->receive_for(std::chrono::milliseconds(100));
    if (auto* run = std::get_if<std::vector<float>>(&got)) {
      EXPECT_EQ(run->size(), kRunSamples);
      ++received;
    }
    ASSERT_FALSE(std::holds_alternative<SampleRunChannel::Ended>(got)) << "the recording ended";
  }
  EXPECT_EQ(received, 20);
  stop->store(true);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // Runs still queued from before the stop come out first, so the loop passes over them until
    // the channel reports its end.
    ended = std::holds_alternative<SampleRunChannel::Ended>(
        runs->receive_for(std::chrono::milliseconds(100)));
  }
  EXPECT_TRUE(ended) << "the stop flag ends the recording";
}

}  // namespace

// A WAV spoken by espeak-ng at 48 kHz in 32-bit floats, heard by the real voice-activity model
// and the English recogniser through the settings window's "Try it".
class TrialOnRealModels : public settings::testing::SettingsFixture {};

TEST_F(TrialOnRealModels, ASpokenWavIsHeardInTheSettingsWindow) {
  auto vad = ::speech::testing::built_vad_model();
  // A voice-activity model that was not built skips the test, but a missing recogniser below fails
  // it.
  if (!vad) GTEST_SKIP() << "the Silero model could not be converted at build time (no npm access)";
  auto recogniser = ::speech::testing::english_recogniser_model(dir / "recogniser");
  ASSERT_TRUE(recogniser) << "Debian's English pocketsphinx model is not installed";
  const orvix_core::models::SpeechModel& model =
      orvix_core::models::recommended_model(orvix_core::models::sample_catalogue(), std::nullopt);
  // The window looks for the recommended model under its catalogue file name in the fixture's
  // "models" folder, so the link makes the recogniser found there look like that model.
  fs::create_symlink(*recogniser, dir / "models" / model.file);
  fs::create_symlink(*vad, dir / "models" / "silero-vad-v6.2-F32.gguf");

  const std::string spoken = (dir / "spoken.wav").string();
  const std::string voice = (dir / "voice.wav").string();
  ASSERT_TRUE(
      ::speech::testing::run_program({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", spoken,
                                      "Hello, this is a test of the speech recognition system."}));
  // The trial takes the bytes after the marker as floats without looking at the format, so the
  // speech is turned into 32-bit mono at 48000 a second here. The padding adds 0.5 s of silence
  // before it and 1 s after.
  ASSERT_TRUE(::speech::testing::run_program({"sox", spoken, "-e", "floating-point", "-b", "32",
                                              "-c", "1", "-r", "48000", voice, "pad", "0.5", "1"}));

  std::map<std::string, std::string> env = {{"ORVIX_NO_MIC", ""}, {"ORVIX_FAKE_MIC", voice}};
  // Replaced before the window is built. Only the environment lookup differs from the default
  // dependencies, so the model loading and the recognition are the real ones.
  settings::settings_deps(app).start_voice_trial =
      [env](kit::App& a, const orvix_core::models::SpeechModel& m,
            std::optional<std::string> language, fs::path folder) {
        VoiceTrialDeps d = default_voice_trial_deps();
        d.env = [env](const char* name) -> std::optional<std::string> {
          auto it = env.find(name);
          if (it == env.end()) return std::nullopt;
          return it->second;
        };
        return start_voice_trial_with(a, m, std::move(language), std::move(folder), std::move(d));
      };
  settings::build_settings_window(app, std::nullopt);
  settle();
  (void)app.update_window(
      kit::WindowHandle<settings::Settings>(window()->id()),
      [](settings::Settings& v, kit::Window&, kit::Context<settings::Settings>& cx) {
        settings::on_try_it_click(v, cx);
      });

  bool was_listening = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline) {
    // The models need real time, but the fixture's executor runs only when told to, so each pass
    // settles to bring the trial's news to the view.
    settle();
    const settings::TrialStatus::Kind kind = view().trial_status.kind;
    // Listening is a passing state, so it is remembered from any pass that sees it; by the end the
    // status is Idle again.
    was_listening |= kind == settings::TrialStatus::Kind::Listening;
    // The view holds a trial only while one runs, so its absence is the sign of the end. Without
    // it the loop gives up after 90 seconds.
    if (!view().trial) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(view().trial) << "the trial did not end";
  EXPECT_EQ(view().trial_status.kind, settings::TrialStatus::Kind::Idle)
      << view().trial_status.failure;
  EXPECT_TRUE(was_listening);
  std::string heard;
  for (const settings::TrialLine& line : view().trial_lines) {
    if (line.done) heard += line.text + " ";
  }
  std::istringstream words(heard);
  // One of the five words is enough, since a real recogniser may mishear the others. Words are
  // split at spaces and compared exactly, so "Hello" or "test." would not count.
  bool key_word = false;
  for (std::string word; words >> word;) {
    for (const char* key : {"hello", "this", "test", "recognition", "system"})
      key_word |= word == key;
  }
  EXPECT_TRUE(key_word) << "heard: " << heard;
}

}  // namespace orvix_desktop::settings
