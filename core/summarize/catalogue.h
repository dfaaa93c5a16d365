// The language-model providers the settings offer: their default addresses, suggested models,
// the reasoning efforts known models accept, and the request style they speak; plus the look-ups
// over a provider's fetched model list. Static data; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix_core::summarize {

// Effort ids in their fixed order, sent to providers as they are.
inline constexpr std::array<std::string_view, 7> kEffortIds = {"none", "minimal", "low", "medium",
                                                               "high", "xhigh",   "max"};

enum class ApiStyle {
  Anthropic,         // messages and models requests, key in "x-api-key"
  OpenAiCompatible,  // chat-completions and models requests, key as a bearer token
};

struct ModelEfforts {
  std::string_view model;  // matched exactly, or as a prefix followed by "-"
  std::vector<std::string_view> efforts;
};

struct LlmProvider {
  std::string_view id;
  std::string_view label;
  std::string_view default_base_url;  // empty for "custom"
  std::vector<std::string_view> suggested_models;
  std::vector<ModelEfforts> model_efforts;  // first match wins
  std::string_view key_page_url;            // empty for "custom"
  ApiStyle style;
};

struct ListedModel {
  std::string id;                                   // without a leading "models/"
  std::optional<int64_t> created;                   // Unix seconds
  std::optional<std::vector<std::string>> efforts;  // absent: the listing says nothing

  friend bool operator==(const ListedModel&, const ListedModel&) = default;
};

// The seven providers in the order the settings show them.
[[nodiscard]] std::span<const LlmProvider> providers();

// Exact, case-sensitive.
[[nodiscard]] const LlmProvider* provider_by_id(std::string_view id);

// The entry with exactly `id`, else the first whose id is `id` plus a date suffix
// ("-YYYYMMDD" or "-YYYY-MM-DD").
[[nodiscard]] const ListedModel* find_listed_model(std::span<const ListedModel> listing,
                                                   std::string_view id);

// The listing's efforts for the model when it says any, else the first matching catalogue row's,
// else none.
[[nodiscard]] std::vector<std::string> effort_levels_for_model(
    const LlmProvider& provider, std::string_view model,
    std::optional<std::span<const ListedModel>> listing);

// The candidate when it may replace `current` (a model the provider no longer lists).
[[nodiscard]] std::optional<std::string> model_matches_filter(
    std::string_view current, std::span<const ListedModel> listing,
    std::span<const std::string> set_up_models, std::optional<std::string_view> vendor,
    std::string_view candidate);

}  // namespace orvix_core::summarize
