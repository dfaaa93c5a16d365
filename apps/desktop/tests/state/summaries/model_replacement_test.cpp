/*
 * Runs replacement_for_unlisted_model over a table of cases and checks which model id, if any, it
 * offers for a model that the listing lacks. One provider row with three suggested models serves
 * the whole table; a case varies the old id, the listing and the ids already set up. In a listing
 * entry the second value is the time the case names speak of, and nullopt there means it has none.
 * An expected nullopt means no offer.
 */
#include "apps/desktop/src/state/summaries/model_replacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_desktop::summaries {
namespace {

using orvix_core::summarize::ListedModel;

TEST(ModelReplacement, OffersTheSameFamilyFromTheSameVendor) {
  orvix_core::summarize::LlmProvider row;
  row.id = "test";
  // No listing below has gone-suggested, so it must not come back: being suggested is not enough
  // without being listed.
  row.suggested_models = {"gpt-9", "gpt-9-mini", "gone-suggested"};
  struct Case {
    const char* name;
    const char* model;
    std::vector<ListedModel> listing;
    std::vector<std::string> set_up;
    std::optional<std::string> expected;
  };
  // In the case of equal times both entries carry 7, so the ids decide: 10 beats 9 as a number,
  // while as text x-9-mini would sort above x-10-mini.
  const std::vector<Case> cases = {
      {"a suggested model of the family comes first",
       "gpt-4-mini",
       {{"gpt-8-mini", 900, {}}, {"gpt-9-mini", 100, {}}, {"gpt-9", 50, {}}},
       {},
       "gpt-9-mini"},
      {"else the newest listed one of the family",
       "claude-3-haiku",
       {{"claude-4-haiku", 100, {}}, {"claude-5-haiku", 200, {}}, {"gpt-9", 1, {}}},
       {},
       "claude-5-haiku"},
      {"equal times: the higher number first, digits read as numbers",
       "x-mini",
       {{"x-9-mini", 7, {}}, {"x-10-mini", 7, {}}, {"x-mini-old", std::nullopt, {}}},
       {},
       "x-10-mini"},
      {"without a time after those with one",
       "x-mini",
       {{"x-99-mini", std::nullopt, {}}, {"x-1-mini", 1, {}}},
       {},
       "x-1-mini"},
      {"no family word: a listed suggested model",
       "old-model",
       {{"other", 5, {}}, {"gpt-9", 1, {}}},
       {},
       "gpt-9"},
      {"the family nowhere: a listed suggested model",
       "y-opus",
       {{"gpt-9", 1, {}}, {"z-sonnet", 9, {}}},
       {},
       "gpt-9"},
      {"set-up models and batch ids are never offered",
       "q-mini",
       {{"gpt-9-mini", 1, {}}, {"q-2-mini:batch", 9, {}}, {"gpt-9", 1, {}}},
       {"gpt-9-mini", "gpt-9"},
       std::nullopt},
      {"a dated listing of a suggested id counts",
       "a-mini",
       {{"gpt-9-mini-2025-01-01", 1, {}}},
       {},
       "gpt-9-mini"},
      {"the vendor prefix must match",
       "vendor/m-flash",
       {{"other/m2-flash", 9, {}}, {"m3-flash", 9, {}}, {"vendor/m2-flash", 1, {}}},
       {},
       "vendor/m2-flash"},
      {"nothing fits", "vendor/m-flash", {{"gpt-9", 1, {}}}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replacement_for_unlisted_model(row, c.model, c.listing, c.set_up), c.expected);
  }
}

}  // namespace
}  // namespace orvix_desktop::summaries
