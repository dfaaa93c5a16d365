/*
 * Picks a substitute model in two stages. First it builds an ordered list of acceptable ids,
 * suggested ones before listed ones sorted newest first; then it returns the first of the same
 * family, or failing that the first suggested one. The order of the list is therefore the order of
 * preference.
 */
#include "apps/desktop/src/state/summaries/model_replacement.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace orvix_desktop::summaries {
namespace {

using orvix_core::summarize::ListedModel;

// "gpt-4.1-mini" gives "gpt", "4", "1", "mini". The loop runs one step past the end to push the
// last word. The words are views into `id`, which must outlive them.
std::vector<std::string_view> model_words(std::string_view id) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= id.size(); ++i) {
    if (i == id.size() || std::string_view("-.:/_").find(id[i]) != std::string_view::npos) {
      words.push_back(id.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

// Whole words are matched, case-sensitively: "gemini-2.5-pro" is of family "pro", as "gemini" is
// not "mini". The first match in the id counts, not the first in the table.
std::optional<std::string_view> family_word(std::string_view id) {
  static constexpr std::array<std::string_view, 8> kFamilies = {
      "pro", "opus", "mini", "nano", "haiku", "fable", "flash", "sonnet"};
  for (const std::string_view word : model_words(id)) {
    if (std::ranges::find(kFamilies, word) != kFamilies.end()) return word;
  }
  return std::nullopt;
}

// The cast matters: passing a negative char to std::isdigit is undefined.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Compares ids run by run: runs of digits as numbers, other runs as text.
std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digits = is_digit(a[i]);
    if (digits != is_digit(b[j])) return a[i] <=> b[j];
    std::size_t ei = i;
    std::size_t ej = j;
    while (ei < a.size() && is_digit(a[ei]) == digits) ++ei;
    while (ej < b.size() && is_digit(b[ej]) == digits) ++ej;
    std::string_view ra = a.substr(i, ei - i);
    std::string_view rb = b.substr(j, ej - j);
    if (digits) {
      // Without leading zeros, a longer run is a larger number.
      while (ra.size() > 1 && ra.front() == '0') ra.remove_prefix(1);
      while (rb.size() > 1 && rb.front() == '0') rb.remove_prefix(1);
      // "4.10" ranks above "4.9": after equal runs "4" and ".", "10" has more digits than "9".
      // Runs of equal length compare correctly as text.
      if (ra.size() != rb.size()) return ra.size() <=> rb.size();
    }
    if (const auto c = ra.compare(rb); c != 0) return c <=> 0;
    i = ei;
    j = ej;
  }
  // One id is used up here, so the one with text left over is the greater: "gpt-4" comes before
  // "gpt-4-mini".
  return (a.size() - i) <=> (b.size() - j);
}

}  // namespace

std::optional<std::string> replacement_for_unlisted_model(
    const orvix_core::summarize::LlmProvider& provider, std::string_view model,
    std::span<const ListedModel> listing, std::span<const std::string> set_up) {
  const auto family = family_word(model);
  std::optional<std::string_view> vendor;
  if (const auto slash = model.find('/'); slash != std::string_view::npos) {
    vendor = model.substr(0, slash);
  }

  std::vector<const ListedModel*> newest(listing.size());
  std::ranges::transform(listing, newest.begin(), [](const ListedModel& m) { return &m; });
  std::ranges::stable_sort(newest, [](const ListedModel* a, const ListedModel* b) {
    // Models with a creation time come before those without; the id decides only between equal
    // times or two missing ones. Full ties keep the order of the listing.
    if (a->created.has_value() != b->created.has_value()) return a->created.has_value();
    if (a->created && *a->created != *b->created) return *a->created > *b->created;
    return natural_compare(a->id, b->id) == std::strong_ordering::greater;
  });

  std::vector<std::string> candidates;
  const auto consider = [&](std::string_view id) {
    if (auto ok = orvix_core::summarize::model_matches_filter(model, listing, set_up, vendor, id)) {
      candidates.push_back(std::move(*ok));
    }
  };
  // A suggested model that is also listed may enter twice, which changes nothing because the
  // searches below stop at the first hit.
  for (const std::string_view id : provider.suggested_models) consider(id);
  for (const ListedModel* m : newest) consider(m->id);

  if (family) {
    for (const std::string& id : candidates) {
      const auto words = model_words(id);
      if (std::ranges::find(words, *family) != words.end()) return id;
    }
  }
  // Without a family match only a suggested model will do; a merely listed one of another family
  // is not offered.
  for (const std::string& id : candidates) {
    if (std::ranges::find(provider.suggested_models, std::string_view(id)) !=
        provider.suggested_models.end()) {
      return id;
    }
  }
  return std::nullopt;
}

}  // namespace orvix_desktop::summaries
