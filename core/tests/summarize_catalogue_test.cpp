/*
 * Checks the table of language model providers and the functions that match model names against it
 * or against a provider's own listing. Effort levels are taken from the listing where it states
 * them and from the table otherwise. A further filter decides whether a candidate may replace a
 * model. Listings are passed in as plain data, so no request is made.
 */
#include "core/summarize/catalogue.h"

#include <gtest/gtest.h>

namespace orvix_core::summarize {
namespace {

using Ids = std::vector<std::string>;

// Pins the order as well as the set of ids. The effort table sizes are pinned too, so adding or
// removing an entry means changing the counts here.
TEST(LlmCatalogue, HasTheSevenProvidersInOrder) {
  Ids ids;
  for (const auto& provider : providers()) ids.emplace_back(provider.id);
  EXPECT_EQ(ids, (Ids{"anthropic", "openai", "deepseek", "glm", "gemini", "openrouter", "custom"}));
  // Ids are matched by exact case, and an unknown one gives a null pointer.
  EXPECT_EQ(provider_by_id("Anthropic"), nullptr);
  ASSERT_NE(provider_by_id("custom"), nullptr);
  EXPECT_TRUE(provider_by_id("custom")->default_base_url.empty());
  EXPECT_EQ(provider_by_id("anthropic")->style, ApiStyle::Anthropic);
  EXPECT_EQ(provider_by_id("anthropic")->model_efforts.size(), 11u);
  EXPECT_EQ(provider_by_id("openai")->model_efforts.size(), 22u);
  EXPECT_EQ(provider_by_id("gemini")->model_efforts.size(), 11u);
  for (const auto& provider : providers()) {
    // The custom provider has no address of its own, as checked above.
    if (provider.id == "custom") continue;
    EXPECT_TRUE(provider.default_base_url.starts_with("https://")) << provider.id;
    EXPECT_TRUE(provider.key_page_url.starts_with("https://")) << provider.id;
  }
}

TEST(LlmCatalogue, FindsListedModelsExactlyOrWithADate) {
  // The dated name stands before the exact one, so a search that took the first acceptable entry
  // would return the wrong element.
  const std::vector<ListedModel> listing = {
      {"claude-opus-4-5-20260101"}, {"claude-opus-4-5"}, {"gpt-5-2026-01-31"}, {"gpt-5.1-preview"}};
  EXPECT_EQ(find_listed_model(listing, "claude-opus-4-5"), &listing[1]);  // exact wins
  // Dates count with or without dashes: -2026-01-31 here, -20260101 above. A suffix such as
  // -preview or -latest is not a date, so those names do not match.
  EXPECT_EQ(find_listed_model(listing, "gpt-5"), &listing[2]);
  EXPECT_EQ(find_listed_model(listing, "gpt-5.1"), nullptr);
  const std::vector<ListedModel> dated = {{"claude-opus-4-5-20260101"}, {"claude-opus-4-5-latest"}};
  // The result points into the listing passed in, so it is valid only as long as that listing
  // lives.
  EXPECT_EQ(find_listed_model(dated, "claude-opus-4-5"), &dated[0]);
  EXPECT_EQ(
      find_listed_model(std::vector<ListedModel>{{"claude-opus-4-5-latest"}}, "claude-opus-4-5"),
      nullptr);
}

TEST(LlmCatalogue, EffortsComeFromTheListingThenTheTable) {
  const auto& openai = *provider_by_id("openai");
  const auto& anthropic = *provider_by_id("anthropic");
  struct Row {
    const LlmProvider& provider;
    std::string model;
    Ids efforts;
  };
  // A plain prefix is not enough: gpt-55 starts with gpt-5 but gets no levels. The dated gpt-5-pro
  // name gets the single level of the pro model, not the four of gpt-5. A model without levels
  // gives an empty list, as does the custom provider.
  const std::vector<Row> rows = {
      {openai, "gpt-5", {"minimal", "low", "medium", "high"}},
      {openai, "gpt-5-mini", {"minimal", "low", "medium", "high"}},
      {openai, "gpt-5-pro-2026-01-01", {"high"}},
      {openai, "gpt-5.1-codex-mini", {"low", "medium", "high"}},
      {openai, "gpt-55", {}},
      {anthropic, "claude-haiku-4-5", {}},
      {anthropic, "claude-opus-4-6", {"low", "medium", "high", "max"}},
      {*provider_by_id("custom"), "anything", {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(effort_levels_for_model(row.provider, row.model, std::nullopt), row.efforts)
        << row.model;
  }
  // An empty list in the listing is an answer, so gpt-5 gets no levels although the table has four
  // for it. With nullopt the listing is silent, and the table decides for gpt-5.1.
  const std::vector<ListedModel> listing = {{"gpt-5", std::nullopt, Ids{}},
                                            {"gpt-5.1", std::nullopt, std::nullopt}};
  EXPECT_EQ(effort_levels_for_model(openai, "gpt-5", listing), Ids{});
  EXPECT_EQ(effort_levels_for_model(openai, "gpt-5.1", listing),
            (Ids{"none", "low", "medium", "high"}));
}

// The last argument is the candidate and the first the model to be replaced. A candidate that
// passes comes back under the name asked for; one that does not gives nullopt.
TEST(LlmCatalogue, FiltersReplacementCandidates) {
  const std::vector<ListedModel> listing = {{"anthropic/claude-a"},
                                            {"anthropic/claude-b-20260101"},
                                            {"openai/gpt-x"},
                                            {"m:batch"},
                                            {"m2"}};
  const std::vector<std::string> set_up = {"m2"};
  const std::optional<std::string_view> vendor = "anthropic";
  EXPECT_EQ(model_matches_filter("anthropic/old", listing, set_up, vendor, "anthropic/claude-a"),
            "anthropic/claude-a");
  // Listed only with a date, yet found, and returned without the date.
  EXPECT_EQ(model_matches_filter("anthropic/old", listing, set_up, vendor, "anthropic/claude-b"),
            "anthropic/claude-b");
  // Listed, but the part before the slash is not the wanted vendor.
  EXPECT_EQ(model_matches_filter("anthropic/old", listing, set_up, vendor, "openai/gpt-x"),
            std::nullopt);
  // Both names are in the listing: the first is refused for its :batch ending, the second because
  // it is already set up.
  EXPECT_EQ(model_matches_filter("old", listing, set_up, std::nullopt, "m:batch"), std::nullopt);
  EXPECT_EQ(model_matches_filter("old", listing, set_up, std::nullopt, "m2"), std::nullopt);
  EXPECT_EQ(model_matches_filter("m3", listing, set_up, std::nullopt, "unlisted"), std::nullopt);
  // A model is not offered as a replacement for itself.
  EXPECT_EQ(model_matches_filter("openai/gpt-x", listing, set_up, std::nullopt, "openai/gpt-x"),
            std::nullopt);
}

}  // namespace
}  // namespace orvix_core::summarize
