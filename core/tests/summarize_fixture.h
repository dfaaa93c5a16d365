// A provider on loopback for the language-model tests: a recording HTTPS test server, the
// "orvix-http"-like runtime the requests run on, and a provider client that trusts the test CA.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/http/testing/test_server.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"
#include "core/summarize/transport.h"
#include "core/tests/runtime_fixture.h"

namespace orvix_core::summarize::testing {

class LlmTest : public runtime::testing::RuntimeFixture {
 protected:
  LlmTest() : RuntimeFixture({.name = "orvix-http", .workers = 2}) {}

  void SetUp() override {
    RuntimeFixture::SetUp();
    if (HasFatalFailure()) return;
    make_client({});
  }

  void make_client(ProviderClientConfig config) {
    config.ca_pem = http::testing::test_certificates().ca_pem;
    auto client = ProviderClient::create(std::move(config));
    ASSERT_TRUE(client) << client.error();
    client_ = std::move(*client);
  }

  ProviderConnection connection(ApiStyle style, std::string model = "m-1",
                                std::optional<std::string> key = "sk-test-key") const {
    return {server_.origin(), std::move(model), std::move(key), std::nullopt, style};
  }

  template <class T>
  T run(runtime::Awaitable<T> body) {
    auto result = runtime::testing::block_on(runtime_->executor(), std::move(body));
    if (!result || !*result) {
      ADD_FAILURE() << "the request task did not end";
      std::abort();
    }
    return std::move(**result);
  }

  http::testing::TestServer server_;
  std::shared_ptr<ProviderClient> client_;
};

// The header names of a recorded request, in order.
inline std::vector<std::string> header_names(const http::testing::RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  return names;
}

}  // namespace orvix_core::summarize::testing
