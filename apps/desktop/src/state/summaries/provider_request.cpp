/*
 * Builds the functions through which summaries reach a provider over HTTP: summarising, listing
 * models and probing one. Each returned function packs its arguments into a `make` closure and
 * passes it to one shared coroutine, which runs it against the app's provider client and awaits
 * the answer. They differ only in the call made and the result type.
 */
#include "apps/desktop/src/state/summaries/provider_request.h"

#include "apps/desktop/src/services/network/app_http.h"
#include "core/summarize/listing.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/await_on.h"

namespace orvix_desktop::summaries {
namespace {

namespace summarize = orvix_core::summarize;

// `make(client)` on the HTTP runtime; dropping the awaiting task aborts the request there and
// drops whatever it would have answered.
template <class Result, class Make>
kit::Task<Result> request(kit::App& app, Make make) {
  using Value = typename Result::value_type;
  // `make` is moved into the work, so the request owns its connection and prompt and does not
  // depend on the caller's copies.
  auto exchange =
      kit::await_on(app.executor(),
                    summarize::provider_request_work<Value>(
                        network::app_http(app), network::provider_client(app), std::move(make)),
                    kit::WhenGone::abort);
  co_return co_await exchange;
}

}  // namespace

// The returned function holds `app` by reference, so it must not outlive the App; the same goes
// for the two makers below.
SummarizeFn make_http_summarizer(kit::App& app) {
  return [&app](summarize::ProviderConnection connection, summarize::SummaryPrompt prompt) {
    auto make = [connection = std::move(connection),
                 prompt = std::move(prompt)](summarize::ProviderClient& client) mutable {
      // Moving out of the captures is why the closure is `mutable`, and it makes each closure good
      // for one call only.
      return summarize::summarize_transcript(client, std::move(connection),
                                             std::move(prompt.system), std::move(prompt.user));
    };
    return request<summarize::LlmResult<summarize::Summary>>(app, std::move(make));
  };
}

ListModelsFn make_http_lister(kit::App& app) {
  return [&app](summarize::ProviderConnection connection) {
    auto make = [connection = std::move(connection)](summarize::ProviderClient& client) mutable {
      return summarize::list_models(client, std::move(connection));
    };
    return request<summarize::LlmResult<std::vector<summarize::ListedModel>>>(app, std::move(make));
  };
}

ProbeModelFn make_http_prober(kit::App& app) {
  return [&app](summarize::ProviderConnection connection) {
    auto make = [connection = std::move(connection)](summarize::ProviderClient& client) mutable {
      return summarize::probe_model(client, std::move(connection));
    };
    // A probe has no value to return: `LlmResult<void>` tells only success or the error.
    return request<summarize::LlmResult<void>>(app, std::move(make));
  };
}

}  // namespace orvix_desktop::summaries
