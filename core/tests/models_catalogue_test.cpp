#include "core/models/models_folder.h"
#include "core/models/speech_model.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/models/curl_download_transport.h"

namespace orvix_core::models {
namespace {

namespace fs = std::filesystem;

TEST(Catalogue, RecommendedModelByLanguage) {
  const Catalogue& c = builtin_catalogue();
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
  const Catalogue& c = builtin_catalogue();
  ASSERT_NE(model_by_id(c, "qwen3-asr-0.6b"), nullptr);
  EXPECT_EQ(model_by_id(c, "qwen3-asr-0.6b")->size, 850423456u);
  EXPECT_EQ(model_by_id(c, "silero-vad-6.2"), nullptr);
  EXPECT_EQ(model_by_id(c, "Qwen3-ASR-0.6b"), nullptr);
  for (const SpeechModel* m : {&c.speech[0], &c.speech[1], &c.voice_activity}) {
    EXPECT_EQ(m->sha256.size(), 64u);
    EXPECT_TRUE(m->url.starts_with("https://")) << m->url;
    EXPECT_TRUE(m->url.ends_with(
        "/resolve/" + m->url.substr(m->url.size() - m->file.size() - 41, 40) + "/" + m->file))
        << m->url;
  }
}

auto env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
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
  };
  for (const auto& [url, allowed] : rows) EXPECT_EQ(download_url_allowed(url), allowed) << url;
}

}  // namespace
}  // namespace orvix_core::models
