/*
 * Sends service requests through a real client to local test servers and checks both ends: the
 * value or typed error the caller gets, and the requests the servers recorded. Most tests register
 * an answer under an "/api" path, build a request and block until its result is in. Waits between
 * attempts run on a fake clock, which the tests inspect or move by hand, while the time limit of
 * an attempt passes in real time. The final test lets a runtime own the client and checks what
 * becomes of open requests when that runtime is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "core/http/http_runtime.h"
#include "core/http/service_client.h"
#include "core/http/testing/test_server.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/tests/http_fixture.h"

namespace orvix_core::http {
namespace {

using namespace std::chrono_literals;
using runtime::testing::block_on;
using runtime::testing::FakeSteadyClock;
using testing::TestAnswer;
using testing::TestServer;

// Gives each test its own server, fake clock and client. The default client trusts the shared test
// CA, which is what lets it talk to the server over HTTPS.
class ServiceRequestTest : public testing::HttpRuntimeTest {
 protected:
  void SetUp() override {
    HttpRuntimeTest::SetUp();
    // A fatal assertion in the base class only leaves that function, so the failure has to be
    // looked for here before going on.
    if (HasFatalFailure()) return;
    // Retry waits finish without real sleeping but are still recorded, so a test can compare the
    // waits it caused. A test that has to stop inside a wait turns this off again.
    clock_.set_auto_advance(true);
    make_client(15s);
  }

  // Replaces the current client, so call it only while no request is using the old one. The limit
  // applies to a single attempt, not to all attempts together.
  void make_client(std::chrono::milliseconds total_timeout) {
    client_ = std::make_unique<ServiceClient>(
        ServiceClientConfig{.ca_pem = testing::test_certificates().ca_pem,
                            .total_timeout = total_timeout,
                            .clock = &clock_},
        nullptr);
  }

  // The path is given without the "/api" prefix that the client side puts in front: "/rooms"
  // reaches the server as "/api/rooms". The result is not aborted when its waiter is dropped;
  // tests that need that call `create` themselves.
  ServiceRequest request(std::string path, std::optional<std::string> token = std::nullopt,
                         std::optional<Json> body = std::nullopt, std::string_view method = "GET",
                         bool retry = false) {
    return ServiceRequest::create(ServiceTarget::server(server_.origin()), std::move(token),
                                  std::move(path), std::move(body), method, retry, false);
  }

  // Blocks until the final result, after any redirects and retries, so requests sent this way
  // reach the server in the order of the calls.
  ServiceResult send(ServiceRequest request) { return send_to_end(*client_, std::move(request)); }

  // Declared before the client, which holds a pointer to it: members are destroyed in reverse
  // order, so the clock outlives its user.
  FakeSteadyClock clock_;
  TestServer server_;
  std::unique_ptr<ServiceClient> client_;
};

// One answer and the outcome it must lead to. The loop looks at `json` first, then `status`, and
// otherwise reads `transport`, so a row has to fill in one of the three.
struct AnswerCase {
  std::string name;
  TestAnswer answer;
  bool expects_body;
  std::optional<std::string> json;  // expected value, dumped
  // Set when the server's answer was understood as a refusal; failures to get or decode an answer
  // go in `transport` instead.
  std::optional<uint16_t> status;   // expected RequestError
  std::string text;                 // expected error text (RequestError) or empty
  std::optional<TransportKind> transport;
};

TEST_F(ServiceRequestTest, AnswersBecomeValuesOrErrors) {
  // An empty "error" string is kept as the message, while a missing, non-string or unreadable one
  // gives "Request failed" with the status. A cut-off 503 therefore still reports 503, but a
  // cut-off 200 has no usable value and becomes a Body error.
  const std::vector<AnswerCase> cases = {
      {"object", TestAnswer::json(200, R"({"b":1,"a":[true]})"), true, R"({"b":1,"a":[true]})"},
      {"null", TestAnswer::json(200, "null"), true, "null"},
      {"chunked",
       {.status = 200, .body = R"({"id":"r1"})", .chunked = true},
       true,
       R"({"id":"r1"})"},
      {"empty 204", {.status = 204}, true, {}, {}, "", TransportKind::Decode},
      {"empty 204, no body expected", {.status = 204}, false, "null"},
      {"empty 200, no body expected", {.status = 200}, false, "null"},
      {"not json", {.status = 200, .body = "<html>"}, true, {}, {}, "", TransportKind::Decode},
      {"error text",
       TestAnswer::json(404, R"({"error":"Room not found"})"),
       true,
       {},
       404,
       "Room not found"},
      {"empty error text", TestAnswer::json(403, R"({"error":""})"), true, {}, 403, ""},
      {"error not a string",
       TestAnswer::json(404, R"({"error":5})"),
       true,
       {},
       404,
       "Request failed (404 Not Found)"},
      {"html error",
       {.status = 404, .body = "<h1>no</h1>"},
       true,
       {},
       404,
       "Request failed (404 Not Found)"},
      {"empty error", {.status = 502}, true, {}, 502, "Request failed (502 Bad Gateway)"},
      {"unknown status",
       {.status = 499},
       true,
       {},
       499,
       "Request failed (499 <unknown status code>)"},
      {"refused session",
       TestAnswer::json(401, R"({"error":"Sign in again"})"),
       true,
       {},
       401,
       "Sign in again"},
      {"redirect without location", {.status = 302}, true, {}, 302, "Request failed (302 Found)"},
      {"error body cut off",
       {.status = 503, .body = R"({"error":"Back in a minute"})", .cut = true},
       true,
       {},
       503,
       "Request failed (503 Service Unavailable)"},
      {"success body cut off",
       {.status = 200, .body = R"({"id":"r1"})", .cut = true},
       true,
       {},
       {},
       "",
       TransportKind::Body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows reuse one path, so each request must be finished before the next answer is put in
    // place.
    server_.answer("/api/case", c.answer);
    auto req = request("/case");
    // With this false an empty body reads as JSON null; with it true the same empty 204 is a
    // Decode error.
    req.expects_body = c.expects_body;
    const auto result = send(std::move(req));
    if (c.json) {
      ASSERT_TRUE(result) << result.error().debug_string();
      // Comparing the dumped text also checks member order: {"b":1,"a":[true]} must not come back
      // sorted.
      EXPECT_EQ(result->dump(), *c.json);
    } else if (c.status) {
      ASSERT_FALSE(result);
      const auto* refused = result.error().as<RequestError>();
      ASSERT_NE(refused, nullptr) << result.error().debug_string();
      EXPECT_EQ(refused->status, *c.status);
      EXPECT_EQ(refused->message, c.text);
      // The text shown for a RequestError is the bare message, with no prefix or status added.
      EXPECT_EQ(result.error().text(), c.text);
    } else {
      ASSERT_FALSE(result);
      const auto* transport = result.error().as<TransportError>();
      ASSERT_NE(transport, nullptr) << result.error().debug_string();
      EXPECT_EQ(transport->kind, *c.transport);
    }
  }
}

// Sends one anonymous GET and one POST with a token, then compares what the server recorded. The
// two are sent one after the other, so their indexes below are fixed.
TEST_F(ServiceRequestTest, SendsTheServiceHeadersTokenAndBody) {
  server_.answer("/api/rooms", TestAnswer::json(200, "[]"));
  // Trailing "/" of the origin go; the path is kept as given.
  auto anonymous =
      ServiceRequest::create(ServiceTarget::server(server_.origin() + "//"), std::nullopt, "/rooms",
                             std::nullopt, "GET", false, false);
  ASSERT_TRUE(send(std::move(anonymous)));
  Json body = Json::object();
  // "z" goes in before "a" so that a sorting JSON type would be noticed in the body check at the
  // end.
  body["z"] = "last key first";
  body["a"] = 1;
  ASSERT_TRUE(send(request("/rooms", "tok-123", body, "POST")));

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/rooms");
  EXPECT_EQ(requests[0].header("X-Orvix"), "1");
  // An absent header reads as nullopt, which is different from a header sent with an empty value.
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[0].body, "");

  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].header("X-Orvix"), "1");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
  // libcurl can add "Expect: 100-continue" to larger POST bodies by itself and then wait for the
  // server's go-ahead, so the header is checked for by name.
  EXPECT_EQ(requests[1].header("Expect"), std::nullopt);
  EXPECT_EQ(requests[1].body, R"({"z":"last key first","a":1})");
}

TEST_F(ServiceRequestTest, RefusesBadMethodsAndTokensBeforeSending) {
  // Built without complaint; fails only when sent.
  auto bad_method = request("/rooms", std::nullopt, std::nullopt, "GE T");
  // The method is parsed when the request is built, and the failure is carried inside it until
  // `send` reports it.
  EXPECT_FALSE(bad_method.method.has_value());
  const auto method_result = send(std::move(bad_method));
  ASSERT_FALSE(method_result);
  EXPECT_NE(method_result.error().as<InvalidMethod>(), nullptr);

  // A line break in the token would end the Authorization header early. Retry is on here so that
  // the empty list of sleeps below means something.
  const auto token_result = send(request("/rooms", "abc\ndef", std::nullopt, "GET", true));
  ASSERT_FALSE(token_result);
  const auto* builder = token_result.error().as<TransportError>();
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(builder->kind, TransportKind::Builder);
  // The error must not repeat the token, since error texts can end up in logs or on screen.
  EXPECT_EQ(token_result.error().text().find("abc"), std::string::npos);
  // Covers both requests above: neither the bad method nor the bad token got as far as the server.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(clock_.sleeps().empty());  // not retried

  // Plain http to another machine is refused too.
  auto plain = ServiceRequest::create(ServiceTarget::server("http://orvix.invalid"), "tok",
                                      "/rooms", std::nullopt, "GET", false, false);
  const auto plain_result = send(std::move(plain));
  ASSERT_FALSE(plain_result);
  // Builder rather than Connect shows that the request was turned down before a connection was
  // tried.
  EXPECT_EQ(plain_result.error().as<TransportError>()->kind, TransportKind::Builder);
}

TEST_F(ServiceRequestTest, RetriesOnlyConnectFailuresAndTimeouts) {
  // Nothing listens on this port, so connecting fails at once instead of running into the time
  // limit.
  const std::string refused_origin = "https://127.0.0.1:" + std::to_string(testing::unused_port());
  const auto refused = [&](bool retry) {
    return ServiceRequest::create(ServiceTarget::server(refused_origin), std::nullopt, "/rooms",
                                  std::nullopt, "GET", retry, false);
  };
  // Three attempts with waits of 500 ms and 1000 ms, then the connect error.
  const auto retried = send(refused(true));
  ASSERT_FALSE(retried);
  EXPECT_EQ(retried.error().as<TransportError>()->kind, TransportKind::Connect);
  // Two waits mean three attempts, and the second wait is twice the first. The list keeps growing
  // through the test, so the later checks compare its size with 2.
  EXPECT_EQ(clock_.sleeps(), (std::vector<runtime::SteadyClock::duration>{500ms, 1000ms}));

  const auto once = send(refused(false));
  ASSERT_FALSE(once);
  EXPECT_EQ(clock_.sleeps().size(), 2u);  // no new wait

  // A 503 is never retried here; a reset connection is not either.
  server_.answer("/api/busy", {.status = 503});
  server_.answer("/api/reset", {.reset = true});
  EXPECT_EQ(send(request("/busy", std::nullopt, std::nullopt, "GET", true))
                .error()
                .as<RequestError>()
                ->status,
            503);
  // The connection was made before it was reset, so the kind is Request and not Connect. The
  // server may already have acted on such a request, which makes repeating it risky.
  const auto reset = send(request("/reset", std::nullopt, std::nullopt, "GET", true));
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().as<TransportError>()->kind, TransportKind::Request);
  EXPECT_EQ(server_.count("/api/busy"), 1u);
  // (libcurl itself may resend once when a pooled connection turns out closed; we add no wait.)
  EXPECT_EQ(clock_.sleeps().size(), 2u);

  // Time-outs are retried.
  make_client(300ms);
  server_.answer("/api/slow", {.status = 200, .body = "{}", .delay = 1s});
  // Each attempt gives up after 300 ms of real time, well before the answer due at 1 s. The retry
  // waits cost no real time, so the whole call takes about 900 ms.
  const auto slow = send(request("/slow", std::nullopt, std::nullopt, "GET", true));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().as<TransportError>()->kind, TransportKind::Timeout);
  // Three arrivals also show that the limit starts again for each attempt; a limit shared by all
  // would have been used up by the first.
  EXPECT_EQ(server_.count("/api/slow"), 3u);
}

TEST_F(ServiceRequestTest, RefusesServersSignedByAnotherAuthority) {
  // Has a freshly made certificate set of its own, while the client trusts only the CA of the
  // shared test certificates.
  TestServer stranger(TestServer::Scheme::Https, testing::make_test_certificates());
  stranger.answer("/api/rooms", TestAnswer::json(200, "[]"));
  auto req = ServiceRequest::create(ServiceTarget::server(stranger.origin()), "tok", "/rooms",
                                    std::nullopt, "GET", false, false);
  const auto result = send(std::move(req));
  ASSERT_FALSE(result);
  // A failed TLS handshake counts as a connect failure, the same kind as a refused port.
  EXPECT_EQ(result.error().as<TransportError>()->kind, TransportKind::Connect);
  // The token travels inside the request, so an empty list here means it was not handed to the
  // stranger.
  EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(ServiceRequestTest, RedirectsKeepTheTokenOnlyOnTheSameHttpsOrigin) {
  // Uses the same scheme and host as the fixture's server but another port, which is enough to
  // make it a different origin.
  TestServer other;
  TestServer plain(TestServer::Scheme::Http);
  other.answer("/api/moved", TestAnswer::json(200, R"("other")"));
  plain.answer("/api/moved", TestAnswer::json(200, R"("plain")"));
  server_.answer("/api/here", TestAnswer::json(200, R"("here")"));
  // A relative location is resolved against the server that sent it, so this one stays on the same
  // origin.
  server_.answer("/api/same", TestAnswer::redirect(302, "/api/here"));
  server_.answer("/api/away", TestAnswer::redirect(307, other.origin() + "/api/moved"));
  server_.answer("/api/down", TestAnswer::redirect(301, plain.origin() + "/api/moved"));
  server_.answer("/api/outside", TestAnswer::redirect(302, "http://orvix.invalid/api/moved"));
  server_.answer("/api/loop", TestAnswer::redirect(302, "/api/loop"));

  EXPECT_EQ(send(request("/same", "tok"))->dump(), R"("here")");
  // The last recorded request is the one made after the redirect, not the first one to "/same".
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer tok");

  EXPECT_EQ(send(request("/away", "tok", Json{{"k", 1}}, "POST"))->dump(), R"("other")");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].method, "POST");  // 307 keeps the method and body
  EXPECT_EQ(other.requests()[0].body, R"({"k":1})");
  EXPECT_EQ(other.requests()[0].header("Authorization"), std::nullopt);

  // A 301 turns the POST into a GET, unlike the 307 above. Going from https down to http is
  // allowed here because the target is a local address.
  EXPECT_EQ(send(request("/down", "tok", Json{{"k", 1}}, "POST"))->dump(), R"("plain")");
  ASSERT_EQ(plain.requests().size(), 1u);
  EXPECT_EQ(plain.requests()[0].method, "GET");
  EXPECT_EQ(plain.requests()[0].header("Authorization"), std::nullopt);

  const auto outside = send(request("/outside", "tok"));
  ASSERT_FALSE(outside);
  // Plain http to another machine is refused in a redirect too, but is reported as Redirect
  // because the first request was already sent.
  EXPECT_EQ(outside.error().as<TransportError>()->kind, TransportKind::Redirect);

  const auto loop = send(request("/loop", "tok"));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().as<TransportError>()->kind, TransportKind::Redirect);
  EXPECT_EQ(server_.count("/api/loop"), 11u);  // the first answer and ten redirects
}

// Runs the same request twice, aborting its waiter during the first retry wait, and counts the
// attempts that reach the server: 1 if the request is aborted as well, 3 if it carries on.
TEST_F(ServiceRequestTest, AbortOnDropDecidesWhetherARequestOutlivesItsWaiter) {
  make_client(250ms);
  // With the clock held still, the request stays in its retry wait until the test moves time,
  // which gives a fixed point for the abort.
  clock_.set_auto_advance(false);
  server_.answer("/api/join", {.hang = true});
  for (const bool abort_on_drop : {true, false}) {
    SCOPED_TRACE(abort_on_drop);
    // The server is shared by both rounds, so its record is emptied to let each count start from
    // zero.
    server_.clear_requests();
    auto req = ServiceRequest::create(ServiceTarget::server(server_.origin()), "tok", "/join",
                                      Json::object(), "POST", true, abort_on_drop);
    auto waiter = runtime::spawn(
        runtime_->executor(), run_service_request(*client_, runtime_->executor(), std::move(req)));
    // The first attempt times out; the request waits 500 ms before the next.
    while (clock_.sleepers() == 0) std::this_thread::yield();
    waiter.abort();
    // The waiter must have ended before the clock is looked at, or the abort might not have been
    // passed on yet.
    ASSERT_TRUE(block_on(runtime_->executor(), waiter.join()));
    if (abort_on_drop) {
      // The abort reaches the request task on its own strand, a moment after the waiter ended.
      for (int i = 0; i < 2000 && clock_.sleepers() != 0; ++i) std::this_thread::sleep_for(1ms);
      EXPECT_EQ(clock_.sleepers(), 0u);
      // Ten seconds is more than both waits together (500 ms and 1000 ms), so a request that
      // survived would try again now. The real pause after it gives such an attempt time to
      // arrive.
      clock_.advance(10s);
      std::this_thread::sleep_for(200ms);
      EXPECT_EQ(server_.count("/api/join"), 1u);
    } else {
      // Ends exactly the first wait. The second begins only after the next attempt times out, so
      // advancing by 1500 ms in one go would not cover it.
      clock_.advance(500ms);
      while (clock_.sleepers() == 0) std::this_thread::yield();  // second attempt timed out
      clock_.advance(1000ms);
      while (server_.count("/api/join") < 3) std::this_thread::yield();
      EXPECT_EQ(server_.count("/api/join"), 3u);
    }
  }
}

// Letters, digits and "-", "_", ".", "~" stay as they are and other bytes become %XX, so "é" gives
// two groups for its two UTF-8 bytes. "." and ".." are encoded whole because URL handling would
// otherwise resolve them as path steps. An existing "%" is encoded again, so "%2F" cannot turn
// into a slash.
TEST(ServiceRequestPath, EncodesIdsAsOneSegment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"room-1_a.b~c", "room-1_a.b~c"},
      {"a/b", "a%2Fb"},
      {"a b?c#d", "a%20b%3Fc%23d"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"é", "%C3%A9"},
      {"%2F", "%252F"},
  };
  for (const auto& [id, encoded] : cases) EXPECT_EQ(encode_path_segment(id), encoded) << id;
}

}  // namespace
}  // namespace orvix_core::http

namespace orvix_core::http {
namespace {

// The answer of `work`, waited for here (null when none came within 5 s).
std::optional<ServiceResult> answer_of(runtime::Work<ServiceResult> work) {
  // Shared with the callback, which may run after this function has given up and returned; a local
  // promise would be gone by then.
  auto answered = std::make_shared<std::promise<ServiceResult>>();
  auto answer = answered->get_future();
  (void)std::move(work).start(
      [answered](ServiceResult result) { answered->set_value(std::move(result)); });
  if (answer.wait_for(5s) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

// A run's runtime and client: requests from two threads share them and run on "orvix-http";
// the runtime ends with its owner, cancelling what still runs, and a later one starts afresh.
TEST(HttpRuntime, RequestsShareTheRunsRuntimeWhichEndsWithIt) {
  testing::TestServer server;
  server.answer("/api/who", testing::TestAnswer::json(200, R"("ok")"));
  server.answer("/api/slow", testing::TestAnswer{.hang = true});
  auto http = std::make_unique<HttpRuntime>(
      HttpRuntimeOptions{.client = {.ca_pem = testing::test_certificates().ca_pem}});
  ASSERT_TRUE(http->runtime().has_value()) << http->runtime().error();
  auto request = [&](std::string path, bool abort_on_drop) {
    return ServiceRequest::create(ServiceTarget::server(server.origin()), std::nullopt,
                                  std::move(path), std::nullopt, "GET", false, abort_on_drop);
  };
  std::vector<std::thread> callers;
  // Sized before the threads start, so each writes to its own element without a lock and nothing
  // is reallocated.
  std::vector<std::string> answers(2);
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&, i] {
      auto result = answer_of(http->service_request_work(request("/who", false)));
      // The outer check is for an answer within 5 s, the inner one for success. Otherwise the
      // string stays empty and the comparison below fails.
      if (result && *result) answers[i] = (*result)->dump();
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(answers, (std::vector<std::string>{R"("ok")", R"("ok")"}));
  const auto name = block_on(
      (*http->runtime())->executor(),
      []() -> runtime::Awaitable<std::string> { co_return runtime::current_thread_name(); }());
  EXPECT_EQ(**name, "orvix-http");
  EXPECT_EQ(http->requests_in_flight(), 0u);

  // Left running at the end, whether or not they are aborted when their waiter goes.
  std::vector<std::future<ServiceResult>> left;
  for (bool abort_on_drop : {false, true}) {
    auto answered = std::make_shared<std::promise<ServiceResult>>();
    left.push_back(answered->get_future());
    (void)http->service_request_work(request("/slow", abort_on_drop))
        .start([answered](ServiceResult result) { answered->set_value(std::move(result)); });
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Four is the two finished "/who" requests plus the two "/slow" ones. Both of these must be at
  // the server before the runtime goes, or the test would not cover open exchanges.
  while (server.requests().size() < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(http->requests_in_flight(), 2u);
  const auto ending = std::chrono::steady_clock::now();
  // Destroys the runtime on this thread while both requests hang, so it can return only by
  // cancelling them.
  http.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 3s) << "the end waited for the exchanges";
  for (auto& answer : left) {
    // Waits for no time at all: the callbacks must have run by the time the destructor returned.
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready) << "a request outlived its runtime";
    const auto ended = answer.get();
    ASSERT_FALSE(ended.has_value());
    // A request cut short by the end of its runtime reports StartError, not a transport error.
    EXPECT_NE(ended.error().as<StartError>(), nullptr) << ended.error().debug_string();
  }

  HttpRuntime later({.client = {.ca_pem = testing::test_certificates().ca_pem}});
  const auto again = answer_of(later.service_request_work(request("/who", false)));
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->dump(), R"("ok")");
}

}  // namespace
}  // namespace orvix_core::http
