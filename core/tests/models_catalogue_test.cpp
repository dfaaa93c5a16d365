#include "core/models/models_folder.h"
#include "core/models/speech_model.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/models/curl_download_transport.h"
#include "core/models/model_download.h"
#include "core/models/testing/sample_catalogue.h"
#include "core/models/verified_stamp.h"
#include "core/tests/fake_environment.h"

namespace orvix_core::models {
namespace {

namespace fs = std::filesystem;
using test::env_of;

TEST(Catalogue, RecommendedModelByLanguage) {
  const Catalogue& c = sample_catalogue();
  const std::pair<std::optional<std::string>, std::string_view> rows[] = {
      {std::nullopt, "parakeet-tdt-0.6b-v3"},
      {"xx", "parakeet-tdt-0.6b-v3"},
      {"", "parakeet-tdt-0.6b-v3"},
      {"EN", "parakeet-tdt-0.6b-v3"},
      {"de", "parakeet-tdt-0.6b-v3"},
      {"uk", "parakeet-tdt-0.6b-v3"},
      {"ja", "qwen3-asr-0.6b"},
      {"zh", "qwen3-asr-0.6b"},
      {"fil", "qwen3-asr-0.6b"},
      {"yue", "qwen3-asr-0.6b"},
  };
  for (const auto& [language, id] : rows) {
    EXPECT_EQ(recommended_model(c, language).id, id) << language.value_or("none");
  }
}

TEST(Catalogue, LookupFindsOnlySpeechModelsByExactId) {
  const Catalogue& c = sample_catalogue();
  ASSERT_NE(model_by_id(c, "qwen3-asr-0.6b"), nullptr);
  EXPECT_EQ(model_by_id(c, "qwen3-asr-0.6b")->size, 850423456u);
  EXPECT_EQ(model_by_id(c, "silero-vad-6.2"), nullptr);
  EXPECT_EQ(model_by_id(c, "Qwen3-ASR-0.6b"), nullptr);
}

// A folder of this test's own, gone at the end.
struct Scratch {
  fs::path dir =
      fs::temp_directory_path() / ("orvix-installed-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
  void write(const fs::path& file, std::size_t bytes) const {
    fs::create_directories((dir / file).parent_path());
    std::ofstream(dir / file, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
  }
};

TEST(InstalledCatalogue, FindsEachFileInTheFirstFolderThatHasItAndNothingToDownload) {
  Scratch s;
  s.write("share/pocketsphinx-en-us.gguf", 0);  // empty: not a model
  s.write("build/speech-models/pocketsphinx-en-us.gguf", 320);
  s.write("share/silero-vad-v6.2-F32.gguf", 1000);
  s.write("build/speech-models/silero-vad-v6.2-F32.gguf", 7);
  s.write("en-us/en-us/mdef", 30);
  s.write("en-us/en-us.lm.bin", 50);
  const Catalogue c = installed_catalogue({s.dir / "share", s.dir / "build/speech-models"},
                                          s.dir / "en-us");
  ASSERT_EQ(c.speech.size(), 1u);
  const SpeechModel& english = c.speech[0];
  EXPECT_EQ(english.id, "pocketsphinx-en-us");
  EXPECT_EQ(english.name, "English");
  EXPECT_EQ(english.maker, "CMU Sphinx");
  EXPECT_EQ(english.licence, "BSD-2-Clause");
  EXPECT_EQ(english.languages, std::vector<std::string>{"en"});
  EXPECT_EQ(english.installed, s.dir / "build/speech-models/pocketsphinx-en-us.gguf");
  EXPECT_EQ(english.size, 320u);
  EXPECT_EQ(english.disk_size, 400u);  // the wrapper and the data it names
  EXPECT_EQ(c.voice_activity.installed, s.dir / "share/silero-vad-v6.2-F32.gguf");
  EXPECT_EQ(c.voice_activity.size, 1000u);
  for (const SpeechModel* m : {&english, &c.voice_activity}) {
    EXPECT_EQ(m->url, "") << m->id;
    // Wherever the models folder is, the installed file is the one used, and it counts as
    // checked without a stamp beside it.
    EXPECT_EQ(final_path(*m, s.dir / "models"), m->installed);
    EXPECT_TRUE(model_file_verified(*m, s.dir / "models")) << m->id;
  }
  EXPECT_EQ(&recommended_model(c, "de"), &english);
}

TEST(InstalledCatalogue, AFileFoundNowhereIsMissingAndNeverFetchedOrRemoved) {
  Scratch s;
  s.write("share/silero-vad-v6.2-F32.gguf", 10);
  const Catalogue c = installed_catalogue({s.dir / "share", s.dir / "other"}, s.dir / "none");
  const SpeechModel& english = c.speech.at(0);
  EXPECT_EQ(english.installed, s.dir / "share/pocketsphinx-en-us.gguf");
  EXPECT_EQ(english.disk_size, 0u);
  EXPECT_FALSE(model_file_verified(english, s.dir));
  // Nothing is asked of the network for it: the transport would fail the test.
  struct NoTransport final : DownloadTransport {
    std::optional<TransportError> get(const DownloadRequest&, ResponseSink&) override {
      ADD_FAILURE() << "an installed model was fetched";
      return TransportError{};
    }
  } transport;
  DownloadRegistry registry;
  auto claim = registry.claim(english.file, [] { return false; });
  ASSERT_TRUE(claim);
  DownloadChannel events;
  std::atomic<bool> cancel = false;
  const auto got = download_model_file(s.dir / "models", english, cancel, *claim, events,
                                       {.transport = transport});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "English is not installed: reinstall orvix-desktop");
  // Removing the voice-activity model's record leaves the package's file.
  ASSERT_TRUE(remove_model_file(c.voice_activity, s.dir / "models", registry).has_value());
  EXPECT_TRUE(fs::exists(s.dir / "share/silero-vad-v6.2-F32.gguf"));
}

TEST(InstalledCatalogue, FoldersOfAnInstalledProgramAndOfARunFromTheBuildTree) {
  Scratch s;
  EXPECT_EQ(installed_model_folders("/usr/bin/orvix-desktop"),
            std::vector<fs::path>{"/usr/share/orvix-desktop"});
  s.write("build/CMakeCache.txt", 1);
  s.write("build/apps/desktop/orvix-desktop", 1);
  EXPECT_EQ(installed_model_folders(s.dir / "build/apps/desktop/orvix-desktop"),
            (std::vector<fs::path>{s.dir / "build/apps/share/orvix-desktop",
                                   s.dir / "build/speech-models"}));
}

TEST(ModelsFolder, Choice) {
  struct Row {
    std::map<std::string, std::string> env;
    std::optional<fs::path> dir;
  };
  const Row rows[] = {
      {{{"ORVIX_MODELS_DIR", "m1"}, {"YANTCALL_MODELS_DIR", "/m2"}, {"HOME", "/h"}}, "m1"},
      {{{"YANTCALL_MODELS_DIR", "/m2"}, {"ORVIX_DATA_DIR", "/d"}}, "/m2"},
      {{{"YANTCALL_DATA_DIR", "/d"}, {"HOME", "/h"}}, "/d/Models"},
      {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/Orvix/models"},
      {{{"XDG_DATA_HOME", "x"}, {"HOME", "/h"}}, "/h/.local/share/Orvix/models"},
      {{{"TMPDIR", "/tmp"}}, std::nullopt},
  };
  for (const Row& row : rows) {
    auto dir = models_dir(env_of(row.env));
    if (row.dir) {
      ASSERT_TRUE(dir.has_value());
      EXPECT_EQ(*dir, *row.dir);
    } else {
      ASSERT_FALSE(dir.has_value());
      EXPECT_EQ(dir.error().text(), "no folder for speech models: set HOME or ORVIX_MODELS_DIR");
    }
  }
}

TEST(ModelsFolder, PresentOnlyAtTheExactCatalogueSize) {
  const fs::path dir = fs::temp_directory_path() / ("orvix-present-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SpeechModel model;
  model.file = "m.gguf";
  model.size = 10;
  EXPECT_FALSE(model_file_present(model, dir));
  for (const auto& [bytes, present] : {std::pair{9, false}, {11, false}, {10, true}}) {
    std::ofstream(dir / "m.gguf", std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
    EXPECT_EQ(model_file_present(model, dir), present) << bytes;
  }
  // A partial file of the right size does not count.
  fs::remove(dir / "m.gguf");
  std::ofstream(dir / "m.gguf.part", std::ios::binary) << std::string(10, 'x');
  EXPECT_FALSE(model_file_present(model, dir));
  fs::create_directory(dir / "m.gguf");
  EXPECT_FALSE(model_file_present(model, dir));
  fs::remove_all(dir);
}

TEST(DownloadAddress, HttpsOrLoopbackHttpOnly) {
  const std::pair<std::string_view, bool> rows[] = {
      {"https://huggingface.co/a/b/resolve/c/f.gguf", true},
      {"http://127.0.0.1:8080/f", true},
      {"http://localhost/f", true},
      {"http://[::1]:9/f", true},
      {"http://example.com/f", false},
      {"http://127.0.0.1.example.com/f", false},
      {"ftp://127.0.0.1/f", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"https://user:secret@example.com/f", false},
  };
  for (const auto& [url, allowed] : rows) EXPECT_EQ(download_url_allowed(url), allowed) << url;
}

}  // namespace
}  // namespace orvix_core::models
