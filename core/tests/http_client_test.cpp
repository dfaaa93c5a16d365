#include "core/http/http_client.h"

#include <gtest/gtest.h>

#include "core/http/testing/test_server.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"

namespace orvix_core::http {
namespace {

using testing::TestAnswer;
using testing::TestServer;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = std::move(*runtime::Runtime::start({.name = "orvix-http", .workers = 1}));
    client_ = std::move(*HttpClient::create({.ca_pem = testing::test_certificates().ca_pem}));
  }
  std::expected<HttpResponse, TransportError> send(HttpRequest request) {
    auto result =
        runtime::testing::block_on(runtime_->executor(), client_->send(std::move(request)));
    if (!result || !*result) {
      ADD_FAILURE() << "the request did not end";
      std::abort();
    }
    return std::move(**result);
  }

  std::unique_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<HttpClient> client_;
  TestServer server_;
};

TEST_F(HttpClientTest, BoundsTheAnswerSize) {
  server_.answer("/big", {.status = 200, .body = std::string(100, 'x')});
  const auto refused = send({.url = server_.origin() + "/big", .max_answer_bytes = 10});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TransportKind::Body);
  const auto taken = send({.url = server_.origin() + "/big", .max_answer_bytes = 100});
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->body.size(), 100u);
}

TEST_F(HttpClientTest, SendsMethodsAndBodiesAsGiven) {
  server_.answer("/x", {.status = 200, .headers = {{"X-Answer", "yes"}}});
  for (const std::string method : {"PUT", "PATCH", "DELETE", "QUERY", "HEAD"}) {
    const auto answer = send({.method = method, .url = server_.origin() + "/x"});
    ASSERT_TRUE(answer) << method << ": " << answer.error().text;
    EXPECT_EQ(answer->header("x-answer"), "yes");
    const auto recorded = server_.requests().back();
    EXPECT_EQ(recorded.method, method);
    EXPECT_EQ(recorded.header("Content-Type"), std::nullopt) << method;
  }
  ASSERT_TRUE(send({.method = "DELETE", .url = server_.origin() + "/x", .body = "{}"}));
  EXPECT_EQ(server_.requests().back().body, "{}");
  // Errors never carry user information or the query of the address.
  const auto refused =
      send({.url = "https://user:secret@127.0.0.1:" + std::to_string(testing::unused_port()) +
                   "/x?key=secret"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text.find("secret"), std::string::npos) << refused.error().text;
}

}  // namespace
}  // namespace orvix_core::http
