// How well the live path hears, against decoding each utterance whole: real recordings that
// Debian ships with their transcripts (pocketsphinx-testdata's LibriVox sentences, read by one
// reader, and its playing cards, said by another) and paragraphs spoken by espeak-ng, each
// recognised twice by the English recogniser: once as the live path does it (an interim about
// every second, each going on with the running decode, and the final at the end) and once in a
// single pass over the whole utterance. As in a call, each voice's utterances go one after the
// other through a decoder of that voice's own, which keeps its running estimate of the voice
// from one utterance to the next; the whole passes share one decoder, as a whole pass depends
// on nothing before it. Prints the word error rate of both over all utterances (substitutions,
// deletions and insertions of a word-level edit distance, over the words of the transcripts)
// and their difference in points. The whole pass normalises each utterance's cepstra by their
// mean over the whole of it; the live path can only use a running estimate, which is most of
// the difference.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"
#include "stt/segment.h"
#include "stt/types.h"

namespace {

using namespace orvix_stt;

const std::filesystem::path kTestData = "/usr/share/pocketsphinx/test/data";

// Lower-case words, without punctuation and the transcripts' sentence marks.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    std::string kept;
    for (const char c : word) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
        kept += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    if (!kept.empty() && word != "<s>" && word != "</s>") words.push_back(kept);
  }
  return words;
}

// Substitutions + deletions + insertions that turn `reference` into `heard`.
std::size_t word_errors(const std::vector<std::string>& reference,
                        const std::vector<std::string>& heard) {
  std::vector<std::size_t> row(heard.size() + 1);
  for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= reference.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= heard.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[heard.size()];
}

struct Spoken {
  std::string name;
  std::vector<float> samples;  // 16 kHz mono
  std::string transcript;
  std::string voice;  // who speaks it
};

// The recordings of one of the test data's folders, with their transcripts ("<s> words </s>
// (name)" a line); each folder's are said by one voice.
std::vector<Spoken> recordings(const std::filesystem::path& scratch, const std::string& folder,
                               const std::string& transcripts) {
  std::vector<Spoken> found;
  std::ifstream lines(kTestData / folder / transcripts);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.rfind('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    const auto raw = scratch / (name + ".f32");
    if (!speech::testing::run_program({"sox", (kTestData / folder / (name + ".wav")).string(), "-t",
                                       "raw", "-e", "floating-point", "-b", "32", "-c", "1", "-r",
                                       std::to_string(kModelRate), raw.string()})) {
      continue;
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    found.push_back({name, std::move(samples), line.substr(0, open), folder});
  }
  return found;
}

std::vector<Spoken> paragraphs() {
  const std::vector<std::string> texts = {
      "Good morning everyone and welcome to the weekly meeting. Today we will talk about the "
      "new release, the open questions from last week, and the plans for the next month.",
      "The build is green again since yesterday. Anna fixed the test that failed at night, and "
      "the package now installs on a clean machine without any extra steps.",
      "Before we finish, please send me your notes by Friday, and remember that the office is "
      "closed next Monday for the holiday.",
  };
  std::vector<Spoken> spoken;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (auto samples = speech::testing::speak(texts[i], kModelRate)) {
      spoken.push_back(
          {"paragraph " + std::to_string(i + 1), std::move(*samples), texts[i], "espeak-ng"});
    }
  }
  return spoken;
}

// The live path: interims as the listen thread sends them, then the final.
std::string heard_live(speech::DecodingSession& session, const std::vector<float>& samples,
                       std::uint64_t id) {
  const std::span<const float> all(samples);
  const std::size_t step = std::size_t(kInterimFrames) * kFrameSamples;
  for (std::size_t at = kMinInterimSamples; at < samples.size(); at += step) {
    (void)session.run_growing(id, all.first(at), false, {});
  }
  auto last = session.run_growing(id, all, true, {});
  return last ? last->text : std::string();
}

std::string heard_whole(speech::DecodingSession& session, const std::vector<float>& samples) {
  auto result = session.run(samples, {});
  return result ? result->text : std::string();
}

void BM_WordErrorsLiveAgainstWhole(benchmark::State& state) {
  const auto scratch = std::filesystem::temp_directory_path() /
                       ("orvix-word-error-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  auto path = speech::testing::english_recogniser_model(scratch);
  if (!path) {
    state.SkipWithError("Debian's English pocketsphinx model is not installed");
    return;
  }
  auto model = speech::make_local_engine()->load_model(*path, speech::Device::Automatic);
  std::unique_ptr<speech::DecodingSession> whole_session;
  if (model) {
    if (auto made = (*model)->make_session()) whole_session = std::move(*made);
  }
  if (!whole_session) {
    state.SkipWithError("the recogniser did not load");
    return;
  }
  std::map<std::string, std::unique_ptr<speech::DecodingSession>> live_sessions;  // by voice
  auto live_session = [&](const std::string& voice) -> speech::DecodingSession* {
    auto& session = live_sessions[voice];
    if (!session) {
      if (auto made = (*model)->make_session()) session = std::move(*made);
    }
    return session.get();
  };
  std::vector<Spoken> all = recordings(scratch, "librivox", "transcription");
  auto cards = recordings(scratch, "cards", "cards.transcription");
  all.insert(all.end(), cards.begin(), cards.end());
  const std::size_t recorded = all.size();
  if (recorded == 0) {
    state.SkipWithError("pocketsphinx-testdata (or sox) is missing");
    return;
  }
  auto spoken = paragraphs();
  all.insert(all.end(), spoken.begin(), spoken.end());

  std::size_t reference_words = 0, live_errors = 0, whole_errors = 0;
  std::size_t recorded_words = 0, recorded_live = 0, recorded_whole = 0;
  for (auto _ : state) {
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto reference = words_of(all[i].transcript);
      auto* live_decoder = live_session(all[i].voice);
      if (live_decoder == nullptr) {
        state.SkipWithError("the recogniser did not make another decoder");
        return;
      }
      const auto live =
          word_errors(reference, words_of(heard_live(*live_decoder, all[i].samples, ++id)));
      const auto whole =
          word_errors(reference, words_of(heard_whole(*whole_session, all[i].samples)));
      reference_words += reference.size();
      live_errors += live;
      whole_errors += whole;
      if (i < recorded) {
        recorded_words += reference.size();
        recorded_live += live;
        recorded_whole += whole;
      }
    }
  }
  const auto rate = [](std::size_t errors, std::size_t words) {
    return words == 0 ? 0.0 : 100.0 * double(errors) / double(words);
  };
  state.counters["utterances"] = double(all.size());
  state.counters["voices"] = double(live_sessions.size());
  state.counters["words"] = double(reference_words / std::max<std::size_t>(state.iterations(), 1));
  state.counters["wer_live_pct"] = rate(live_errors, reference_words);
  state.counters["wer_whole_pct"] = rate(whole_errors, reference_words);
  state.counters["wer_live_minus_whole_pts"] =
      rate(live_errors, reference_words) - rate(whole_errors, reference_words);
  state.counters["wer_recorded_live_pct"] = rate(recorded_live, recorded_words);
  state.counters["wer_recorded_whole_pct"] = rate(recorded_whole, recorded_words);
  state.SetLabel("goal: live no worse than whole by more than 1 point");
  std::filesystem::remove_all(scratch);
}
BENCHMARK(BM_WordErrorsLiveAgainstWhole)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
