/*
 * Fetches a provider's model list and checks that one model answers. list_models requests pages
 * one after another through send_provider_request, reads each element's id, creation time and
 * efforts, and sorts the gathered entries once the last page is in. The element readers look
 * fields up through json_member, so a missing or mistyped field gives no value or an empty list
 * instead of an exception. Nothing is kept between calls, and an error on a later page discards
 * the pages already read.
 */
#include "core/summarize/listing.h"

#include <algorithm>
#include <charconv>

#include "core/http/service_request.h"
#include "core/text/white_space.h"

namespace orvix_core::summarize {
namespace {

bool is_true(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// The whole text has to be digits that fit 64 bits: "12x", an empty piece or an overflowing number
// gives nothing. from_chars accepts a leading minus but no plus and no blanks.
std::optional<int64_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month and day not checked).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula free of leap-year cases.
  year -= month <= 2;
  // Integer division rounds toward zero, so negative years are shifted first: year -1 belongs to
  // era -1, not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // Months count from March = 0 here. For 1 April the month is 1, and (153 * 1 + 2) / 5 = 31 days
  // lie before it.
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146097 days, and 719468 moves day zero from 0000-03-01 to 1970-01-01.
  // For 1970-01-01, era 4 and day_of_era 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

// "reasoning" wins over "capabilities" when both are present. The result follows the order of
// kEffortIds, and ids outside that table are dropped. An empty list means the listing spoke and
// named no usable effort, which callers must keep apart from an absent one.
std::optional<std::vector<std::string>> model_efforts_from_listing(const Json& element) {
  if (const Json& reasoning = json_member(element, "reasoning"); reasoning.is_object()) {
    std::vector<std::string> efforts;
    const auto found = reasoning.find("supported_efforts");
    for (const auto id : kEffortIds) {
      bool passes = false;
      if (found != reasoning.end() && found->is_array()) {
        passes = std::any_of(found->begin(), found->end(), [&](const Json& item) {
          return item.is_string() && item.get<std::string>() == id;
        });
      } else if (found != reasoning.end() && found->is_null()) {
        // A null "supported_efforts" admits every effort, except "none" when reasoning is
        // mandatory. A missing key admits nothing.
        passes = !(id == "none" && is_true(json_member(reasoning, "mandatory")));
      }
      if (passes) efforts.emplace_back(id);
    }
    return efforts;
  }
  if (const Json& capabilities = json_member(element, "capabilities");
      capabilities.is_object() && capabilities.contains("effort")) {
    const Json& effort = capabilities["effort"];
    std::vector<std::string> efforts;
    if (!is_true(json_member(effort, "supported"))) return efforts;
    for (const auto id : kEffortIds) {
      if (const Json& entry = json_member(effort, id);
          entry.is_object() && is_true(json_member(entry, "supported"))) {
        efforts.emplace_back(id);
      }
    }
    return efforts;
  }
  return std::nullopt;
}

std::optional<int64_t> model_created_at(const Json& element) {
  // A number past the signed 64-bit range falls back to "created_at" like any other non-integer.
  if (const Json& created = json_member(element, "created");
      created.is_number_integer() &&
      !(created.is_number_unsigned() &&
        created.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
    return created.get<int64_t>();
  }
  // Only the date part of "created_at" is used, so "2025-03-01T12:00:00Z" gives midnight UTC: day
  // 20148, or 1740787200 seconds.
  const Json& created_at = json_member(element, "created_at");
  if (!created_at.is_string()) return std::nullopt;
  const auto& text = created_at.get_ref<const std::string&>();
  // The date is cut after ten bytes. A continuation byte right behind the cut means it would split
  // a character, so such text is refused.
  if (text.size() < 10 ||
      (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80)) {
    return std::nullopt;
  }
  std::string_view date(text.data(), 10);
  int64_t sign = 1;
  // The sign comes off before the dashes are searched, or a leading minus would be taken for the
  // first separator.
  if (date.front() == '+' || date.front() == '-') {
    sign = date.front() == '-' ? -1 : 1;
    date.remove_prefix(1);
  }
  const auto first = date.find('-');
  const auto second = first == std::string_view::npos ? first : date.find('-', first + 1);
  if (second == std::string_view::npos || date.find('-', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto year = parse_decimal(date.substr(0, first));
  const auto month = parse_decimal(date.substr(first + 1, second - first - 1));
  const auto day = parse_decimal(date.substr(second + 1));
  if (!year || !month || !day) return std::nullopt;
  return days_from_civil(sign * *year, *month, *day) * 86400;
}

runtime::Awaitable<LlmResult<std::vector<ListedModel>>> list_models(ProviderClient& client,
                                                                    ProviderConnection connection) {
  std::vector<ListedModel> entries;
  std::optional<std::string> after_id;
  // The bound ends the loop even if the provider keeps reporting more pages; what was read by then
  // is returned as a success.
  for (int page = 1; page <= kMaxListingPages; ++page) {
    ProviderRequest request;
    if (connection.style == ApiStyle::OpenAiCompatible) {
      request.url = connection.base_url + "/models";
    } else {
      request.url = connection.base_url + "/v1/models?limit=100";
      // The cursor comes from the provider's answer: encoded so it stays one query value.
      if (after_id) request.url += "&after_id=" + http::encode_path_segment(*after_id);
    }
    request.timeout = client.config().listing_timeout;
    add_provider_auth_headers(request, connection);
    auto answer = co_await send_provider_request(client, std::move(request), connection);
    if (!answer) co_return std::unexpected(answer.error());

    // Points into `answer`, which lives only until the end of this pass, so the loop below copies
    // what it needs into `entries`.
    const Json* list = nullptr;
    if (const Json& data = json_member(*answer, "data"); data.is_array()) {
      list = &data;
    } else if (const Json& models = json_member(*answer, "models"); models.is_array()) {
      list = &models;
    } else {
      co_return std::unexpected(LlmError(std::string("no list of models in the answer")));
    }
    for (const auto& element : *list) {
      std::string id;
      if (const Json& value = json_member(element, "id"); value.is_string()) {
        id = value.get<std::string>();
      } else if (const Json& name = json_member(element, "name"); name.is_string()) {
        id = name.get<std::string>();
      } else {
        continue;
      }
      // "models/abc" is stored as "abc", the bare form ListedModel promises.
      if (id.size() >= 7 && id.starts_with("models/")) id.erase(0, 7);
      entries.push_back(
          {std::move(id), model_created_at(element), model_efforts_from_listing(element)});
    }
    if (connection.style != ApiStyle::Anthropic) break;
    const Json& last_id = json_member(*answer, "last_id");
    // Both a cursor and "has_more" are required: without a new cursor the next request would fetch
    // the same page again.
    if (!last_id.is_string() || !is_true(json_member(*answer, "has_more"))) break;
    after_id = last_id.get<std::string>();
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ListedModel& a, const ListedModel& b) { return a.id < b.id; });
  co_return entries;
}

runtime::Awaitable<LlmResult<void>> probe_model(ProviderClient& client,
                                                ProviderConnection connection) {
  // Copied out because the connection is moved into the chat request, while the error text below
  // still needs the name.
  const std::string model = connection.model;
  auto answer =
      co_await send_chat_request(client, std::move(connection), "Answer with the single word OK.",
                                 "Are you there?", kProbeOutputLimit);
  if (!answer) co_return std::unexpected(answer.error());
  if (text::trim_white_space(answer->text).empty())
    co_return std::unexpected(LlmError(model + " answered with nothing"));
  co_return LlmResult<void>{};
}

}  // namespace orvix_core::summarize
