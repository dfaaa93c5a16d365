// The service-request tests' base: an "orvix-http" runtime of two workers, and `send_to_end`,
// which runs one request on it and blocks the test thread until the request ends.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "core/http/service_client.h"
#include "core/tests/runtime_fixture.h"

namespace orvix_core::http::testing {

class HttpRuntimeTest : public runtime::testing::RuntimeFixture {
 protected:
  HttpRuntimeTest() : RuntimeFixture({.name = "orvix-http", .workers = 2}) {}

  // A request task that hangs or ends without an answer fails the test.
  ServiceResult send_to_end(ServiceClient& client, ServiceRequest request) {
    auto result = runtime::testing::block_on(
        runtime_->executor(),
        run_service_request(client, runtime_->executor(), std::move(request)));
    if (!result || !*result) {
      ADD_FAILURE() << "the request task did not end";
      return std::unexpected(ServiceError(StartError{"hung"}));
    }
    return std::move(**result);
  }
};

}  // namespace orvix_core::http::testing
