#include "core/models/catalogue_file.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace orvix_core::models {
namespace {

using Json = nlohmann::ordered_json;

Json model_json(const std::string& id, const std::string& file) {
  return Json{{"id", id},
              {"name", "Name"},
              {"maker", "Maker"},
              {"licence", "MIT"},
              {"note", "A note."},
              {"languages", {"en"}},
              {"file", file},
              {"url", "http://127.0.0.1:7892/models/" + file},
              {"sha256", std::string(64, 'c')},
              {"size", 1234}};
}

Json good_catalogue() {
  return Json{{"speech", {model_json("parakeet-tdt-0.6b-v3", "english.gguf")}},
              {"voice_activity", model_json("silero-vad-6.2", "silero-vad-v6.2-F32.gguf")}};
}

TEST(CatalogueFile, ReadsAServedCatalogue) {
  auto catalogue = parse_catalogue(good_catalogue().dump());
  ASSERT_TRUE(catalogue) << catalogue.error().text();
  ASSERT_EQ(catalogue->speech.size(), 1u);
  EXPECT_EQ(catalogue->speech[0].file, "english.gguf");
  EXPECT_EQ(catalogue->speech[0].languages, std::vector<std::string>{"en"});
  EXPECT_EQ(catalogue->speech[0].size, 1234u);
  EXPECT_EQ(catalogue->voice_activity.id, "silero-vad-6.2");
  EXPECT_EQ(model_by_id(*catalogue, "parakeet-tdt-0.6b-v3"), &catalogue->speech[0]);
}

// Every record names a file the download writes and an address it fetches: nothing that leaves
// the models folder, nothing in the clear off this machine, nothing unbounded.
TEST(CatalogueFile, RefusesRecordsThatCouldDoHarm) {
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
  };
  const std::vector<Case> cases = {
      {"file with a folder", [](Json& c) { c["speech"][0]["file"] = "../english.gguf"; }},
      {"absolute file", [](Json& c) { c["speech"][0]["file"] = "/tmp/x.gguf"; }},
      {"dot-dot file", [](Json& c) { c["voice_activity"]["file"] = ".."; }},
      {"plain http elsewhere",
       [](Json& c) { c["speech"][0]["url"] = "http://example.com/english.gguf"; }},
      {"other scheme", [](Json& c) { c["speech"][0]["url"] = "file:///etc/passwd"; }},
      {"short digest", [](Json& c) { c["speech"][0]["sha256"] = "abc"; }},
      {"upper-case digest", [](Json& c) { c["speech"][0]["sha256"] = std::string(64, 'C'); }},
      {"zero size", [](Json& c) { c["speech"][0]["size"] = 0; }},
      {"huge size", [](Json& c) { c["speech"][0]["size"] = std::uint64_t{1} << 40; }},
      {"negative size", [](Json& c) { c["speech"][0]["size"] = -5; }},
      {"no speech model", [](Json& c) { c["speech"] = Json::array(); }},
      {"no voice model", [](Json& c) { c.erase("voice_activity"); }},
      {"same file twice", [](Json& c) { c["voice_activity"]["file"] = c["speech"][0]["file"]; }},
      {"missing id", [](Json& c) { c["speech"][0].erase("id"); }},
  };
  for (const Case& test : cases) {
    Json catalogue = good_catalogue();
    test.spoil(catalogue);
    auto read = parse_catalogue(catalogue.dump());
    EXPECT_FALSE(read) << test.name;
  }
  EXPECT_FALSE(parse_catalogue("{\"speech\": [], \"speech\": []}")) << "duplicate keys";
  EXPECT_FALSE(parse_catalogue("not json"));
}

}  // namespace
}  // namespace orvix_core::models
