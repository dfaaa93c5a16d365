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

TEST(Catalogue, BuiltinRecordsAsPublished) {
  // A wrong digest or size makes every download of the model fail, so the records are pinned
  // field by field.
  struct Expected {
    std::string_view id, name, maker, licence, note, file, repository, commit, sha256;
    std::uint64_t size;
    std::size_t languages;
  };
  const Expected rows[] = {
      {"parakeet-tdt-0.6b-v3", "Parakeet v3", "NVIDIA", "CC-BY-4.0",
       "25 European languages, Russian and Ukrainian included. Fast.",
       "parakeet-tdt-0.6b-v3-Q8_0.gguf", "parakeet-tdt-0.6b-v3-gguf",
       "d8d8c32cb2017c57e5307767343e97870f8a7f53",
       "5859f77944efcd8eafa23a6350731960b2b55b2203df51f319665c807d802cc7", 739508576, 25},
      {"qwen3-asr-0.6b", "Qwen3-ASR", "Alibaba Qwen", "Apache-2.0",
       "30 languages with Chinese, Japanese and Korean. Slower.", "Qwen3-ASR-0.6B-Q8_0.gguf",
       "Qwen3-ASR-0.6B-gguf", "7e7c69a577fa2725dfedbe34b5e999336e30a19b",
       "f081b2d5e23bd669d92cc331d722a8a0681943b8e6f34b48996fd5c319b5acd8", 850423456, 30},
      {"silero-vad-6.2", "Silero VAD", "Silero", "MIT", "Finds speech in each voice.",
       "silero-vad-v6.2-F32.gguf", "silero-vad-v6.2-gguf",
       "a9b2d61c20ae4ddf3644edb34969e8185a485448",
       "0d871a800c420fdd5d1b17a3aea4296d1c39608f0ff4a9295eb76457eb1c88e6", 1241056, 0},
  };
  const Catalogue& c = builtin_catalogue();
  ASSERT_EQ(c.speech.size(), 2u);
  const SpeechModel* records[] = {&c.speech[0], &c.speech[1], &c.voice_activity};
  std::string account;
  for (std::size_t i = 0; i < 3; ++i) {
    const SpeechModel& m = *records[i];
    const Expected& e = rows[i];
    EXPECT_EQ(m.id, e.id);
    EXPECT_EQ(m.name, e.name);
    EXPECT_EQ(m.maker, e.maker);
    EXPECT_EQ(m.licence, e.licence);
    EXPECT_EQ(m.note, e.note);
    EXPECT_EQ(m.file, e.file);
    EXPECT_EQ(m.sha256, e.sha256);
    EXPECT_EQ(m.size, e.size);
    EXPECT_EQ(m.languages.size(), e.languages) << m.id;
    // https://<host>/<account>/<repository>/resolve/<commit>/<file>, one account for all.
    const std::string tail = "/" + std::string(e.repository) + "/resolve/" + std::string(e.commit) +
                             "/" + std::string(e.file);
    ASSERT_TRUE(m.url.starts_with("https://") && m.url.ends_with(tail)) << m.url;
    const std::string head = m.url.substr(0, m.url.size() - tail.size());
    if (account.empty()) account = head;
    EXPECT_EQ(head, account);
  }
  EXPECT_EQ(std::count(account.begin(), account.end(), '/'), 3) << account;
  const std::vector<std::string> parakeet = {"bg", "cs", "da", "de", "el", "en", "es", "et", "fi",
                                             "fr", "hr", "hu", "it", "lt", "lv", "mt", "nl", "pl",
                                             "pt", "ro", "ru", "sk", "sl", "sv", "uk"};
  const std::vector<std::string> qwen = {
      "ar", "cs", "da", "de", "el", "en", "es", "fa", "fi", "fil", "fr", "hi", "hu", "id",  "it",
      "ja", "ko", "mk", "ms", "nl", "pl", "pt", "ro", "ru", "sv",  "th", "tr", "vi", "yue", "zh"};
  EXPECT_EQ(c.speech[0].languages, parakeet);
  EXPECT_EQ(c.speech[1].languages, qwen);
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
      {"https://user:secret@example.com/f", false},
  };
  for (const auto& [url, allowed] : rows) EXPECT_EQ(download_url_allowed(url), allowed) << url;
}

}  // namespace
}  // namespace orvix_core::models
