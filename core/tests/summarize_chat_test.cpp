/*
 * Drives chat and summary requests against a test server and checks both what is sent and what the
 * caller gets back. A test sets the server's answer for a path, runs the request to its end and
 * then reads the recorded requests. Both API styles are covered, with exact bodies and header
 * order, and so are the single retry over the token limit key and the sentences made from
 * incomplete answers. The last tests check text cleaning and prompt building on their own, without
 * the server.
 */
#include "core/summarize/chat.h"

#include <gtest/gtest.h>

#include "core/tests/summarize_fixture.h"

namespace orvix_core::summarize {
namespace {

using http::testing::TestAnswer;
using testing::header_names;
using testing::LlmTest;

// Names no model, so answered_by stays empty for this answer.
const char* kOpenAiOk = R"({"choices":[{"message":{"content":"Hello"},"finish_reason":"stop"}]})";

class LlmChatTest : public LlmTest {
 protected:
  // The fixed texts SYS and USER are easy to find in the expected bodies. The default limit of
  // 16000 is the number those bodies show where a test passes no other.
  LlmResult<ChatAnswer> chat(ProviderConnection connection, uint32_t limit = 16000) {
    return run(send_chat_request(*client_, std::move(connection), "SYS", "USER", limit));
  }
};

TEST_F(LlmChatTest, OpenAiCompatibleRequestIsExact) {
  server_.answer("/chat/completions", TestAnswer::json(200, kOpenAiOk));
  auto with_effort = connection(ApiStyle::OpenAiCompatible, "gpt-x");
  // The effort "none" is a value like any other and is sent. Only an unset effort leaves
  // reasoning_effort out of the body, as the second request shows.
  with_effort.effort = "none";
  const auto answer = chat(with_effort, 4000);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->text, "Hello");
  EXPECT_FALSE(answer->answered_by);

  const auto request = server_.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/chat/completions");
  // Lists all the headers in the order sent, so an extra or moved header fails the check.
  EXPECT_EQ(header_names(request), (std::vector<std::string>{"Host", "Accept", "Authorization",
                                                             "Content-Type", "Content-Length"}));
  EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-key");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Compared as text, so the order of the members matters as well as their values.
  EXPECT_EQ(request.body,
            R"({"model":"gpt-x","messages":[{"role":"system","content":"SYS"},)"
            R"({"role":"user","content":"USER"}],"reasoning_effort":"none","max_tokens":4000})");

  // Without effort and without key: neither key is present.
  ASSERT_TRUE(chat(connection(ApiStyle::OpenAiCompatible, "gpt-x", std::nullopt)));
  // The server keeps its requests in order of arrival, so the second chat is at index 1.
  const auto bare = server_.requests().at(1);
  EXPECT_EQ(bare.header("Authorization"), std::nullopt);
  EXPECT_EQ(bare.body, R"({"model":"gpt-x","messages":[{"role":"system","content":"SYS"},)"
                       R"({"role":"user","content":"USER"}],"max_tokens":16000})");
}

TEST_F(LlmChatTest, AnthropicRequestIsExact) {
  // The thinking block is left out of the answer, and the two text blocks are joined with nothing
  // between them; the space after "Part one." comes from the block itself.
  server_.answer(
      "/v1/messages",
      TestAnswer::json(200, R"({"model":"claude-opus-5-20270101","content":[)"
                            R"({"type":"thinking","thinking":"hm"},)"
                            R"({"type":"text","text":"Part one. "},)"
                            R"({"type":"text","text":"Part two."}],"stop_reason":"end_turn"})"));
  auto fallback = connection(ApiStyle::Anthropic, "claude-opus-5");
  fallback.effort = "high";
  const auto answer = chat(fallback);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->text, "Part one. Part two.");
  // Taken from the answer, not from the request: claude-opus-5 was asked for, and the dated id
  // replied.
  EXPECT_EQ(answer->answered_by, "claude-opus-5-20270101");

  const auto request = server_.requests().at(0);
  EXPECT_EQ(request.target, "/v1/messages");
  EXPECT_EQ(header_names(request),
            (std::vector<std::string>{"Host", "Accept", "anthropic-beta", "x-api-key",
                                      "anthropic-version", "Content-Type", "Content-Length"}));
  // This header goes together with the fallbacks member of the body; the models tried below get
  // neither.
  EXPECT_EQ(request.header("anthropic-beta"), "server-side-fallback-2026-07-01");
  EXPECT_EQ(request.header("anthropic-version"), "2026-10-21");
  EXPECT_EQ(request.header("x-api-key"), "sk-test-key");
  // Unlike the other style, the system text is a member of its own instead of a message, and the
  // effort sits inside output_config.
  EXPECT_EQ(request.body, R"({"model":"claude-opus-5","max_tokens":16000,"system":"SYS",)"
                          R"("messages":[{"role":"user","content":"USER"}],)"
                          R"("output_config":{"effort":"high"},"fallbacks":"default"})");

  // A dated id and other models get no fallbacks.
  for (const std::string model : {"claude-opus-5-20270101", "claude-haiku-5-5"}) {
    ASSERT_TRUE(chat(connection(ApiStyle::Anthropic, model)));
    // The requests of this test pile up, so back() is the one just sent.
    const auto plain = server_.requests().back();
    EXPECT_EQ(plain.header("anthropic-beta"), std::nullopt) << model;
    EXPECT_EQ(plain.body.find("fallbacks"), std::string::npos) << model;
  }
}

TEST_F(LlmChatTest, LimitKeyFollowsTheAddressAndRetriesOnce) {
  // The host and port decide. Outer spaces, upper case and the default port 443 make no
  // difference, but port 8443 does. Text that is not an address gives false instead of an error.
  EXPECT_TRUE(uses_max_completion_tokens("https://api.openai.com/v1"));
  EXPECT_TRUE(uses_max_completion_tokens(" https://API.openai.com:443/v1/ "));
  EXPECT_TRUE(uses_max_completion_tokens("https://team.openai.azure.com/openai/v1"));
  EXPECT_TRUE(uses_max_completion_tokens("https://x.cognitiveservices.azure.com"));
  EXPECT_TRUE(uses_max_completion_tokens("https://x.services.ai.azure.com/models"));
  EXPECT_FALSE(uses_max_completion_tokens("https://api.openai.com:8443/v1"));
  EXPECT_FALSE(uses_max_completion_tokens("http://127.0.0.1:11434/v1"));
  EXPECT_FALSE(uses_max_completion_tokens("not an address"));

  // The argument is spliced into the error object right after the message, so it has to start with
  // a comma or be empty.
  const auto limit_error = [](std::string param) {
    return TestAnswer::json(
        400,
        R"({"error":{"message":"Unsupported parameter: 'max_tokens'. Use 'max_completion_tokens'.")" +
            param + "}}");
  };
  struct Row {
    std::string name;
    TestAnswer first;
    // Requests that must reach the server: 2 means the chat was retried, 1 that the first error
    // was final.
    size_t requests;
    bool ok;
  };
  // The error message is the same in the first three rows, so the param decides there: max_tokens
  // or no param leads to a retry, temperature does not. The last row names the right key too, but
  // its status is 422 and not 400.
  const std::vector<Row> rows = {
      {"param max_tokens", limit_error(R"(,"param":"max_tokens")"), 2, true},
      {"no param", limit_error(""), 2, true},
      {"other param", limit_error(R"(,"param":"temperature")"), 1, false},
      {"other status", TestAnswer::json(422, R"({"error":{"message":"max_completion_tokens"}})"), 1,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the requests of earlier rows, so that the count below covers this row alone.
    server_.clear_requests();
    // The success comes second and the error again third, so a row that wrongly sent a third
    // request would be given the error.
    server_.answer_sequence("/chat/completions",
                            {row.first, TestAnswer::json(200, kOpenAiOk), row.first});
    const auto answer = chat(connection(ApiStyle::OpenAiCompatible));
    EXPECT_EQ(answer.has_value(), row.ok);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), row.requests);
    // The brace in the searched text shows that the limit is the last member of the body.
    EXPECT_NE(requests[0].body.find(R"("max_tokens":16000})"), std::string::npos);
    if (row.requests == 2) {
      EXPECT_NE(requests[1].body.find(R"("max_completion_tokens":16000})"), std::string::npos);
      EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-test-key");
    }
  }
  // The second failure is final.
  server_.clear_requests();
  // The same error answers each request, so the retry fails as well; a count of 2 shows that no
  // third attempt follows.
  server_.answer("/chat/completions", limit_error(""));
  EXPECT_FALSE(chat(connection(ApiStyle::OpenAiCompatible)));
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(LlmChatTest, AnswersThatFallShortBecomeSentences) {
  struct Row {
    std::string name;
    ApiStyle style;
    std::string body;
    std::string error;
  };
  // Partial text such as "half" is dropped in favour of the error. The sentences name the
  // requested m-1 even where the answer says "other". In the first row the provider repeats the
  // key, and the sentence shows an ellipsis in its place.
  const std::vector<Row> rows = {
      {"openai refusal", ApiStyle::OpenAiCompatible,
       R"({"choices":[{"message":{"refusal":"No, sk-test-key."}}]})",
       "m-1 declined to summarize this call. No, \u2026."},
      {"openai length", ApiStyle::OpenAiCompatible,
       R"({"choices":[{"message":{"content":"half"},"finish_reason":"length"}]})",
       "m-1 ran out of room before it finished: try a lower effort"},
      {"openai filter", ApiStyle::OpenAiCompatible,
       R"({"choices":[{"message":{"content":"x"},"finish_reason":"content_filter"}]})",
       "m-1's provider filtered the answer before it finished"},
      {"openai empty choices", ApiStyle::OpenAiCompatible, R"({"choices":[]})",
       "no message in the answer"},
      {"openai empty content", ApiStyle::OpenAiCompatible,
       R"({"choices":[{"message":{"content":""}}]})", "no message in the answer"},
      {"anthropic refusal without details", ApiStyle::Anthropic, R"({"stop_reason":"refusal"})",
       "m-1 declined to summarize this call. "},
      {"anthropic max tokens", ApiStyle::Anthropic,
       R"({"model":"other","content":[],"stop_reason":"max_tokens"})",
       "m-1 ran out of room before it finished: try a lower effort"},
      {"anthropic context", ApiStyle::Anthropic,
       R"({"stop_reason":"model_context_window_exceeded"})",
       "the call is too long for m-1 to read: try a model that reads more"},
      {"anthropic no content", ApiStyle::Anthropic, R"({"stop_reason":"end_turn"})",
       "no content in the answer"},
      {"anthropic empty body", ApiStyle::Anthropic, "", "no content in the answer"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The path depends on the style, so the answer has to be set where this row's request will go.
    server_.answer(row.style == ApiStyle::Anthropic ? "/v1/messages" : "/chat/completions",
                   {.status = 200, .body = row.body});
    const auto answer = chat(connection(row.style));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), row.error);
  }
  EXPECT_EQ(chat(connection(ApiStyle::Anthropic, "")).error().text(), "no model chosen");
  // Model and address are both missing here, and the address is the one reported.
  auto nowhere = connection(ApiStyle::Anthropic, "");
  nowhere.base_url.clear();
  EXPECT_EQ(chat(nowhere).error().text(), "no address set");
}

TEST_F(LlmChatTest, SummariesAreCleanedAndKeptUnderTheAnsweringModel) {
  // Inside the raw string \n and \r stay as two characters each; they become line breaks only when
  // the JSON is decoded.
  server_.answer(
      "/v1/messages",
      TestAnswer::json(200, R"({"model":"m-2","content":[{"type":"text","text":)"
                            R"("<think>plan</think>\n**Summary**\n- one\r\n   * two  \n"}]})"));
  const auto prompt = build_summary_prompt({.call_name = "Standup"});
  const auto summary = run(
      summarize_transcript(*client_, connection(ApiStyle::Anthropic), prompt.system, prompt.user));
  ASSERT_TRUE(summary) << summary.error().text();
  // The think block goes, the asterisks around Summary go, and both "- one" and the indented "*
  // two" become bullets without indent or trailing spaces.
  EXPECT_EQ(summary->text, "Summary\n\u2022 one\n\u2022 two");
  EXPECT_EQ(summary->model, "m-2");

  // Once the think block and the space are removed nothing remains, which is an error and not an
  // empty summary. No model is named in this answer, so the sentence uses the requested one.
  server_.answer(
      "/v1/messages",
      TestAnswer::json(200, R"({"content":[{"type":"text","text":"<think>all</think> "}]})"));
  const auto nothing =
      run(summarize_transcript(*client_, connection(ApiStyle::Anthropic), "s", "u"));
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text(), "m-1 answered with nothing");
}

TEST(LlmCleaning, StripsThinkBlocksAndTidiesLines) {
  // Only a closed pair is removed: an unclosed <think>, or a closing tag before the opening one,
  // stays with its text. A list mark needs a space after it, so "-not an item" is kept. In "** not
  // an item" the asterisks go first as bold marks, which leaves a line starting with a space and
  // no bullet. Outer blanks are trimmed, the wide ones U+00A0 and U+3000 included, but the indent
  // of a later plain line stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<think>a</think>Hello", "Hello"},
      {"x<think>a</think>y<think>b</think>z", "xyz"},
      {"keep <think>unclosed and all after", "keep <think>unclosed and all after"},
      {"</think> before <think>", "</think> before <think>"},
      {"## **Decisions**", "## Decisions"},
      {"- item", "\u2022 item"},
      {"   * indented", "\u2022 indented"},
      {"a\n** not an item", "a\n not an item"},
      {"-not an item", "-not an item"},
      {"  kept indent  ", "kept indent"},
      {"a\r\n\r\n  b\n", "a\n\n  b"},
      {"\u00A0 wide space\u3000", "wide space"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(strip_think_blocks(input), expected) << input;
}

TEST(LlmPrompt, BuildsTheSystemAndUserTexts) {
  // The size is counted in bytes, so any edit to the system text that changes its length has to
  // update this number.
  EXPECT_EQ(kSummarySystemText.size(), 962u);
  EXPECT_FALSE(kSummarySystemText.ends_with("\n"));

  // Instructions made only of spaces count as none, so the system text stays unchanged. The
  // transcript loses its outer blanks and line breaks, while the break between its two lines is
  // kept.
  const auto plain = build_summary_prompt({.call_name = "Standup",
                                           .when = "Mon 9:00",
                                           .length = "12 min",
                                           .people = {"Ana", "Bo"},
                                           .transcript = "\n  9:00 Ana: hi\n9:01 Bo: yo \n",
                                           .instructions = "   "});
  EXPECT_EQ(plain.system, kSummarySystemText);
  EXPECT_EQ(plain.user,
            "Call: Standup\nWhen: Mon 9:00 (12 min)\nPeople: Ana, Bo\n\n<transcript>\n"
            "9:00 Ana: hi\n9:01 Bo: yo\n</transcript>");
  // Real instructions are trimmed and added after a blank line, behind the unchanged system text.
  const auto asked = build_summary_prompt({.instructions = "  In French.\n"});
  EXPECT_EQ(asked.system, std::string(kSummarySystemText) + "\n\nThe reader also asks: In French.");
}

}  // namespace
}  // namespace orvix_core::summarize
