/*
 * Checks the path of one provider request: key headers are added, the request is sent, redirects
 * are followed within limits, and the outcome becomes a JSON value or a short error sentence. Most
 * cases set an answer on the loopback server, call get, and compare the value or the text, often
 * along with the recorded requests. The rest call the helpers for headers, error texts and
 * addresses directly. What runs through them is that the key reaches the provider's own origin and
 * stays out of error texts.
 */
#include "core/summarize/transport.h"

#include <gtest/gtest.h>

#include <future>

#include "core/tests/summarize_fixture.h"

namespace orvix_core::summarize {
namespace {

using namespace std::chrono_literals;
using http::testing::TestAnswer;
using testing::LlmTest;

class LlmTransportTest : public LlmTest {
 protected:
  // Joins address and path as plain text, without mending slashes or checking either, so cases can
  // pass broken addresses through to the client. The connection goes along with the request as
  // well as its headers.
  LlmResult<Json> get(std::string path, const ProviderConnection& with) {
    ProviderRequest request{.url = with.base_url + path};
    add_provider_auth_headers(request, with);
    return run(send_provider_request(*client_, std::move(request), with));
  }
  LlmResult<Json> get(std::string path) {
    return get(std::move(path), connection(ApiStyle::OpenAiCompatible));
  }
};

TEST_F(LlmTransportTest, ErrorAnswersBecomeShortSentences) {
  struct Row {
    std::string name;
    TestAnswer answer;
    std::string text;
    std::optional<std::string> param;
  };
  // For 401, 402 and 429 the sentence is fixed, whatever the body says. For 403 and 404 the
  // provider's message follows a fixed opening, with a fallback when there is none. For 400 the
  // message itself is the text, taken from error.message, from error as a string, from a top-level
  // message, or from the first element of an array. A body that isn't JSON leaves only the status
  // to report.
  const std::vector<Row> rows = {
      {"401 with message", TestAnswer::json(401, R"({"error":{"message":"bad key"}})"),
       "the API key was refused"},
      {"402", {.status = 402}, "the account is out of credit"},
      {"403 with message", TestAnswer::json(403, R"({"error":{"message":"region blocked"}})"),
       "not allowed: region blocked"},
      {"403 bare", {.status = 403}, "the API key was refused, or isn't allowed this"},
      {"404 with message", TestAnswer::json(404, R"({"message":"no such model"})"),
       "not found: no such model"},
      {"404 bare",
       {.status = 404, .body = "<html/>"},
       "not found: check the address and the model"},
      {"429", TestAnswer::json(429, R"({"error":"slow down"})"),
       "too many requests, or the account is out of credit"},
      {"500 html",
       {.status = 500, .body = "<html><body>oops</body></html>"},
       "the provider answered 500"},
      {"400 array",
       TestAnswer::json(400, R"([{"error":{"message":"first"}},{"error":{"message":"x"}}])"),
       "first"},
      {"error string", TestAnswer::json(400, R"({"error":"plain words"})"), "plain words"},
      {"message only", TestAnswer::json(400, R"({"message":"top level"})"), "top level"},
      {"param", TestAnswer::json(400, R"({"error":{"message":"bad","param":"max_tokens"}})"), "bad",
       "max_tokens"},
      {"key in message",
       TestAnswer::json(400, R"({"error":{"message":"key sk-test-key, again sk-test-key"}})"),
       "key \u2026, again \u2026"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row replaces the answer at the same path, so the rows don't depend on their order.
    server_.answer("/case", row.answer);
    const auto result = get("/case");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), row.text);
    // Callers that need more than the sentence get the status and the refused parameter here; the
    // pointer must be checked before use.
    const auto* provider = result.error().provider_error();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->status, row.answer.status);
    EXPECT_EQ(provider->param, row.param);
  }
  // A 2xx answer with an empty body gives null; one with JSON gives the value.
  server_.answer("/empty", {.status = 200});
  EXPECT_TRUE(get("/empty").value().is_null());
}

// The debug form names every field, quotes texts as JSON does, and shows an absent param as None.
TEST(LlmProviderError, DebugFormNamesEveryField) {
  const ProviderError plain{.message = "the API key was refused", .status = 401};
  EXPECT_EQ(plain.debug_string(),
            R"(Refused { words: "the API key was refused", status: 401, param: None, )"
            R"(names_limit: false })");
  // The printed labels differ from the member names: message appears as "words" and
  // mentions_max_completion_tokens as "names_limit". Renaming a member must not change this form.
  const ProviderError retry{.message = "use \"max_completion_tokens\"",
                            .status = 400,
                            .param = "max_tokens",
                            .mentions_max_completion_tokens = true};
  EXPECT_EQ(retry.debug_string(),
            R"(Refused { words: "use \"max_completion_tokens\"", status: 400, )"
            R"(param: Some("max_tokens"), names_limit: true })");
  // The text of an error is the message alone, without status or parameter.
  EXPECT_EQ(LlmError(retry).text(), retry.message);
}

TEST_F(LlmTransportTest, CleansKeysAndCutsLongTexts) {
  // A key of four characters is replaced wherever it occurs, here twice; one of three is left
  // alone.
  auto with_key = connection(ApiStyle::OpenAiCompatible, "m", "abcd");
  EXPECT_EQ(redact_and_shorten_error("xabcdyabcd", with_key), "x\u2026y\u2026");
  with_key.api_key = "abc";
  EXPECT_EQ(redact_and_shorten_error("xabcy", with_key), "xabcy");  // too short to replace
  const std::string long_text(1000, 'e');
  EXPECT_EQ(redact_and_shorten_error(long_text, with_key).size(), 300u);
  std::string wide;
  // Each of these letters takes two bytes in UTF-8, so the text has 800 bytes and the cut leaves
  // 600. The limit of 300 counts characters, which keeps a cut from splitting one, and no mark is
  // added at the end.
  for (int i = 0; i < 400; ++i) wide += "\u00e9";
  EXPECT_EQ(redact_and_shorten_error(wide, with_key).size(), 600u);  // 300 characters

  server_.answer("/long", TestAnswer::json(400, R"({"error":")" + long_text + R"("})"));
  EXPECT_EQ(get("/long").error().text().size(), 300u);
}

TEST_F(LlmTransportTest, NoAnswerGivesTheConnectTexts) {
  auto refused = connection(ApiStyle::OpenAiCompatible);
  // Nothing listens on this port, so the connection itself fails and no status exists.
  refused.base_url = "https://127.0.0.1:" + std::to_string(http::testing::unused_port());
  EXPECT_EQ(get("/models", refused).error().text(),
            "can't connect: is the address right, and the server running?");

  // This client stays for the rest of the case. The server waits 2 s, ten times the limit, so the
  // timeout comes first by a wide margin.
  make_client({.total_timeout = 200ms});
  server_.answer("/slow", {.status = 200, .body = "{}", .delay = 2s});
  EXPECT_EQ(get("/slow").error().text(), "no answer in time");

  auto plain = connection(ApiStyle::OpenAiCompatible);
  // The key is put in the address itself, where an error that quotes the address could show it.
  // The text must leave it out and still mention https.
  plain.base_url = "http://llm.invalid/v1?key=sk-test-key";
  const auto refused_plain = get("/models", plain);
  ASSERT_FALSE(refused_plain);
  EXPECT_EQ(refused_plain.error().text().find("sk-test-key"), std::string::npos);
  EXPECT_NE(refused_plain.error().text().find("https"), std::string::npos);

  // A password in the address is never sent nor shown.
  auto with_password = connection(ApiStyle::OpenAiCompatible);
  with_password.base_url = "https://ana:hunter22@" + with_password.base_url.substr(8);
  // The slow request above is on record, so it is cleared to let the empty record below show that
  // nothing was sent.
  server_.clear_requests();
  EXPECT_EQ(get("/models", with_password).error().text(),
            "take the user name and password out of the address: " + server_.origin() + "/models");
  EXPECT_TRUE(server_.requests().empty());

  auto spaced = connection(ApiStyle::OpenAiCompatible);
  // A space can't stand in a host name, so the request fails while being built, and the text
  // quotes the joined address.
  spaced.base_url = "https://exa mple.com";
  EXPECT_EQ(get("/models", spaced).error().text(),
            "builder error for url (https://exa mple.com/models)");

  // Without an address the "for url" part is left out altogether.
  EXPECT_EQ(describe_connect_error({.kind = http::TransportKind::Builder}), "builder error");
  EXPECT_EQ(describe_connect_error({.kind = http::TransportKind::Request, .url = "https://x/y"}),
            "error sending request for url (https://x/y)");
}

TEST_F(LlmTransportTest, RedirectsStayWithinTheOrigin) {
  // A second server has its own port and therefore counts as another origin.
  http::testing::TestServer other;
  other.answer("/stolen", TestAnswer::json(200, "{}"));
  // Each path leads to the next. Once /r5 answers with JSON instead, /r0 reaches it in exactly
  // five redirects.
  for (int i = 0; i < 6; ++i) {
    server_.answer("/r" + std::to_string(i),
                   TestAnswer::redirect(302, "/r" + std::to_string(i + 1)));
  }
  server_.answer("/r5", TestAnswer::json(200, R"("five")"));
  EXPECT_EQ(get("/r0").value().dump(), R"("five")");  // five redirects are followed
  // The key header is still there on the last hop, since each hop stayed on the same origin.
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer sk-test-key");

  // Now /r5 asks for a sixth redirect, which is one too many: the result is an error, not the last
  // 302 answer.
  server_.answer("/r5", TestAnswer::redirect(302, "/r6"));
  const auto sixth = get("/r0");
  ASSERT_FALSE(sixth);
  EXPECT_TRUE(sixth.error().text().starts_with("error following redirect for url ("))
      << sixth.error().text();

  // A redirect to another origin is not followed but reported as the provider's answer, so neither
  // the request nor its key gets there.
  server_.answer("/away", TestAnswer::redirect(301, other.origin() + "/stolen"));
  EXPECT_EQ(get("/away").error().text(), "the provider answered 301");
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(LlmTransportTest, KeyHeadersFollowTheStyle) {
  ProviderRequest anthropic;
  add_provider_auth_headers(anthropic, connection(ApiStyle::Anthropic));
  // The key header is marked sensitive; the version header that goes with this style follows it.
  ASSERT_EQ(anthropic.headers.size(), 2u);
  EXPECT_EQ(anthropic.headers[0].name, "x-api-key");
  EXPECT_TRUE(anthropic.headers[0].sensitive);
  EXPECT_EQ(anthropic.headers[1].name, "anthropic-version");

  ProviderRequest keyless;
  // An empty key counts as no key: its header is left out rather than sent empty, while the
  // version header stays.
  add_provider_auth_headers(keyless, connection(ApiStyle::Anthropic, "m", ""));
  ASSERT_EQ(keyless.headers.size(), 1u);
  EXPECT_EQ(keyless.headers[0].name, "anthropic-version");

  ProviderRequest openai;
  add_provider_auth_headers(openai, connection(ApiStyle::OpenAiCompatible));
  ASSERT_EQ(openai.headers.size(), 1u);
  EXPECT_EQ(openai.headers[0].value, "Bearer sk-test-key");
  EXPECT_TRUE(openai.headers[0].sensitive);
}

TEST_F(LlmTransportTest, RequestWorkRunsOnTheHttpRuntimeWithTheGivenClient) {
  http::HttpRuntime http;
  const auto client = ProviderClient::create({.ca_pem = http::testing::test_certificates().ca_pem});
  server_.answer("/models", TestAnswer::json(200, R"({"data":[{"id":"b"},{"id":"a"}]})"));
  const auto conn = connection(ApiStyle::OpenAiCompatible);
  // The promise is shared with the callback, so it outlives this case should the wait below give
  // up first.
  auto answered = std::make_shared<std::promise<LlmResult<std::string>>>();
  auto answer = answered->get_future();
  (void)provider_request_work<std::string>(
      http, client,
      [conn](ProviderClient& client) -> runtime::Awaitable<LlmResult<std::string>> {
        // The name is read before the first co_await, so it belongs to the thread the work started
        // on. The captured conn lives in the lambda object, not in the coroutine's frame, so that
        // object must last until the coroutine ends.
        auto name = runtime::current_thread_name();
        ProviderRequest request{.url = conn.base_url + "/models"};
        add_provider_auth_headers(request, conn);
        auto answer = co_await send_provider_request(client, std::move(request), conn);
        if (!answer) co_return std::unexpected(answer.error());
        co_return name + " " + answer->dump();
      })
      .start([answered](LlmResult<std::string> result) { answered->set_value(std::move(result)); });
  // The bounded wait turns a callback that never comes into a failure instead of a hang; get would
  // block without end.
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  const auto listed = answer.get();
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(*listed, R"(orvix-http {"data":[{"id":"b"},{"id":"a"}]})");
}

TEST(LlmAddress, ParsesTheOriginOfABaseAddress) {
  // Blanks around the address are trimmed, including U+00A0 and U+3000; scheme and host become
  // lower case; user name, password, path and query are dropped. A port goes when it is the
  // scheme's default, 443 for https or 80 for http, and stays otherwise. A scheme other than these
  // gives the text "null", which differs from nullopt, the result for an address that can't be
  // parsed, such as one without a scheme or host or with a port above 65535.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  https://API.Example.COM:443/v1/  ", "https://api.example.com"},
      {"\u00A0https://api.example.com/v1\u3000", "https://api.example.com"},
      {"https://api.example.com:8443/v1", "https://api.example.com:8443"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      {"http://user:pw@localhost:11434/v1", "http://localhost:11434"},
      {"HTTPS://x.example?q=1", "https://x.example"},
      {"custom+scheme://host/x", "null"},
      {"api.example.com/v1", std::nullopt},
      {"https://", std::nullopt},
      {"https://host:99999", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, origin] : cases) EXPECT_EQ(parse_api_address(text), origin) << text;
}

}  // namespace
}  // namespace orvix_core::summarize
