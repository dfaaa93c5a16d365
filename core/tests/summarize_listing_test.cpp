/*
 * Checks how a provider's model listing is fetched, sorted and read, and how the probe judges a
 * reply. The server cases set an answer for a path, run the request to its end through the
 * fixture, then compare the parsed result or error text, and often the requests the server
 * recorded. Two table tests hand single JSON elements straight to the field readers and need no
 * server. The record grows over a whole case, so a later count within one needs clear_requests
 * first.
 */
#include "core/summarize/listing.h"

#include <gtest/gtest.h>

#include "core/http/service_request.h"
#include "core/tests/summarize_fixture.h"

namespace orvix_core::summarize {
namespace {

using http::testing::TestAnswer;
using testing::LlmTest;

using Ids = std::vector<std::string>;

// Keeps the order of the listing, so comparing the result checks the sorting as well as the ids.
Ids ids_of(const std::vector<ListedModel>& models) {
  Ids ids;
  for (const auto& model : models) ids.push_back(model.id);
  return ids;
}

class LlmListingTest : public LlmTest {
 protected:
  // Reads client_ at each call, so a client set by make_client within a case serves the listings
  // after it.
  LlmResult<std::vector<ListedModel>> list(ApiStyle style) {
    return run(list_models(*client_, connection(style)));
  }
};

TEST_F(LlmListingTest, OpenAiCompatibleListingReadsDataOrModels) {
  // An entry without an id falls back on its name, and one with neither is dropped, so four
  // entries give three models.
  server_.answer("/models", TestAnswer::json(200, R"({"data":[{"id":"b","created":17},)"
                                                  R"({"id":"B"},{"name":"a"},{"nope":1}]})"));
  const auto listed = list(ApiStyle::OpenAiCompatible);
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(ids_of(*listed), (Ids{"B", "a", "b"}));  // byte order
  // The creation time moves with its model: "b" came first in the answer and is last after
  // sorting, at index 2.
  EXPECT_EQ(listed->at(2).created, 17);
  EXPECT_EQ(server_.requests().at(0).header("Authorization"), "Bearer sk-test-key");

  // The "models/" prefix is cut from a name. A name that is nothing else leaves an empty id, which
  // is kept and sorts first.
  server_.answer("/models", TestAnswer::json(200, R"({"models":[{"name":"models/gemini-x"},)"
                                                  R"({"name":"models/"}]})"));
  EXPECT_EQ(ids_of(list(ApiStyle::OpenAiCompatible).value()), (Ids{"", "gemini-x"}));

  // The list must sit under a key of an object; a bare array is an error even though its entry is
  // well formed.
  server_.answer("/models", TestAnswer::json(200, R"([{"id":"a"}])"));
  EXPECT_EQ(list(ApiStyle::OpenAiCompatible).error().text(), "no list of models in the answer");
}

TEST_F(LlmListingTest, AnthropicListingPagesAtMostFiveTimes) {
  std::vector<TestAnswer> pages;
  for (int i = 0; i < 7; ++i) {
    // Ids count down from m9 and each page promises another, so only the page limit can end the
    // loop: seven pages are ready, m9 to m5 are fetched, and sorting turns them round.
    pages.push_back(TestAnswer::json(200, R"({"data":[{"id":"m)" + std::to_string(9 - i) +
                                              R"("}],"has_more":true,"last_id":"c&d )" +
                                              std::to_string(i) + R"("})"));
  }
  server_.answer_sequence("/v1/models", pages);
  const auto listed = list(ApiStyle::Anthropic);
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(ids_of(*listed), (Ids{"m5", "m6", "m7", "m8", "m9"}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 5u);
  // The first request has no cursor. The second carries the last_id of page 0, "c&d 0", where &
  // becomes %26 and the space %20, followed by the digit 0.
  EXPECT_EQ(requests[0].target, "/v1/models?limit=100");
  // The cursor is one query value, whatever it holds.
  EXPECT_EQ(requests[1].target, "/v1/models?limit=100&after_id=c%26d%200");
  EXPECT_EQ(requests[1].header("x-api-key"), "sk-test-key");

  server_.clear_requests();
  // With has_more but no last_id there is no cursor to go on from, so the listing ends after one
  // page and still succeeds.
  server_.answer("/v1/models", TestAnswer::json(200, R"({"data":[{"id":"x"}],"has_more":true})"));
  EXPECT_EQ(ids_of(list(ApiStyle::Anthropic).value()), (Ids{"x"}));
  EXPECT_EQ(server_.requests().size(), 1u);

  // An empty page with a cursor is still followed, and the failure of a later page fails the whole
  // listing.
  server_.answer_sequence("/v1/models",
                          {TestAnswer::json(200, R"({"data":[],"has_more":true,"last_id":"p"})"),
                           TestAnswer::json(429, "{}")});
  EXPECT_EQ(list(ApiStyle::Anthropic).error().text(),
            "too many requests, or the account is out of credit");

  // A listing gives up on its own shorter limit, not the chat requests' one.
  make_client({.listing_timeout = std::chrono::milliseconds(200)});
  server_.answer("/v1/models", {.status = 200, .body = "{}", .delay = std::chrono::seconds(2)});
  EXPECT_EQ(list(ApiStyle::Anthropic).error().text(), "no answer in time");
}

TEST(LlmListingFields, ReadsEffortsFromEitherForm) {
  // The result has a fixed order, weakest first, whatever order the provider used, and unknown
  // words are dropped. A null list stands for all efforts, less "none" when reasoning is
  // mandatory. An empty list means the element speaks of efforts but offers none; nullopt means it
  // says nothing about them.
  const std::vector<std::pair<std::string, std::optional<Ids>>> cases = {
      {R"({"reasoning":{"supported_efforts":["high","low","bogus"]}})", Ids{"low", "high"}},
      {R"({"reasoning":{"supported_efforts":null,"mandatory":true}})",
       Ids{"minimal", "low", "medium", "high", "xhigh", "max"}},
      {R"({"reasoning":{"supported_efforts":null}})",
       Ids{"none", "minimal", "low", "medium", "high", "xhigh", "max"}},
      {R"({"reasoning":{}})", Ids{}},
      {R"({"capabilities":{"effort":{"supported":false,"low":{"supported":true}}}})", Ids{}},
      {R"({"capabilities":{"effort":{"supported":true,"max":{"supported":true},"low":{"supported":true},"high":{"supported":false}}}})",
       Ids{"low", "max"}},
      {R"({"capabilities":{}})", std::nullopt},
      {R"({"id":"m"})", std::nullopt},
  };
  for (const auto& [element, efforts] : cases) {
    EXPECT_EQ(model_efforts_from_listing(Json::parse(element)), efforts) << element;
  }
}

TEST(LlmListingFields, ReadsCreationTimes) {
  // A whole number in "created" wins, even a negative one. A fraction, or a number beyond int64_t,
  // counts as absent and "created_at" is tried. Only the date of that text counts: noon on
  // 2024-02-29 gives 1709164800, which is 19782 days of 86400 seconds, so midnight. The month
  // needs two digits.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {R"({"created":1700000000})", 1700000000},
      {R"({"created":-5})", -5},
      {R"({"created":1.5,"created_at":"2024-02-29T12:00:00Z"})", 1709164800},
      {R"({"created_at":"1970-01-02"})", 86400},
      {R"({"created_at":"2024-2-29"})", std::nullopt},
      {R"({"created":18446744073709551615})", std::nullopt},
      {R"({"created":18446744073709551615,"created_at":"1970-01-02"})", 86400},
      {R"({})", std::nullopt},
  };
  for (const auto& [element, created] : cases) {
    EXPECT_EQ(model_created_at(Json::parse(element)), created) << element;
  }
}

TEST_F(LlmListingTest, ProbeAsksForOneWord) {
  server_.answer("/chat/completions",
                 TestAnswer::json(200, R"({"choices":[{"message":{"content":"OK."}}]})"));
  EXPECT_TRUE(run(probe_model(*client_, connection(ApiStyle::OpenAiCompatible))));
  const auto body = Json::parse(server_.requests().at(0).body);
  EXPECT_EQ(body["messages"][0]["content"], "Answer with the single word OK.");
  EXPECT_EQ(body["messages"][1]["content"], "Are you there?");
  EXPECT_EQ(body["max_tokens"], 4000);

  // The text is a space, a no-break space and a newline, which trims to nothing, so the probe
  // fails although the status is 200. The error names the model of the connection.
  server_.answer("/chat/completions",
                 TestAnswer::json(200, R"({"choices":[{"message":{"content":" \u00a0\n"}}]})"));
  EXPECT_EQ(run(probe_model(*client_, connection(ApiStyle::OpenAiCompatible))).error().text(),
            "m-1 answered with nothing");
}

}  // namespace
}  // namespace orvix_core::summarize
