// Cost of one service request round trip on loopback HTTPS with a pooled connection: building
// the request, the task on the HTTP runtime, libcurl, the TLS server and reading the JSON answer.
#include <benchmark/benchmark.h>

#include "core/http/service_client.h"
#include "core/http/testing/test_server.h"
#include "core/runtime/testing/block_on.h"

namespace orvix_core::http {
namespace {

void BM_ServiceRequestRoundTrip(benchmark::State& state) {
  auto runtime = std::move(*runtime::Runtime::start({.name = "orvix-http", .workers = 2}));
  testing::TestServer server;
  server.answer("/api/rooms", testing::TestAnswer::json(200, R"([{"id":"r1","name":"Standup"}])"));
  ServiceClient client({.ca_pem = testing::test_certificates().ca_pem}, nullptr);
  const auto make = [&] {
    return ServiceRequest::create(ServiceTarget::server(server.origin()), "token", "/rooms",
                                  std::nullopt, "GET", false, false);
  };
  // Warm the connection pool.
  runtime::testing::block_on(runtime->executor(),
                             run_service_request(client, runtime->executor(), make()));
  for (auto _ : state) {
    auto result = runtime::testing::block_on(
        runtime->executor(), run_service_request(client, runtime->executor(), make()));
    if (!result || !*result || !**result) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_ServiceRequestRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orvix_core::http
