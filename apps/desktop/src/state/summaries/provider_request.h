// Provider requests (summaries, model lists, "Test" probes) sent on the App's "orvix-http" runtime
// with its providers' client (services/network/app_http.h) and awaited from a main-thread kit task.
// The answer comes back through the kit executor; dropping the awaiting task aborts the
// request on the runtime and drops whatever it would have answered.
#pragma once

#include <functional>
#include <vector>

#include "core/summarize/chat.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::summaries {

using SummarizeFn =
    std::function<kit::Task<orvix_core::summarize::LlmResult<orvix_core::summarize::Summary>>(
        orvix_core::summarize::ProviderConnection, orvix_core::summarize::SummaryPrompt)>;

using ListModelsFn = std::function<
    kit::Task<orvix_core::summarize::LlmResult<std::vector<orvix_core::summarize::ListedModel>>>(
        orvix_core::summarize::ProviderConnection)>;
using ProbeModelFn = std::function<kit::Task<orvix_core::summarize::LlmResult<void>>(
    orvix_core::summarize::ProviderConnection)>;

// The real requests of `app`, which must outlive the functions.
[[nodiscard]] SummarizeFn make_http_summarizer(kit::App& app);
[[nodiscard]] ListModelsFn make_http_lister(kit::App& app);
[[nodiscard]] ProbeModelFn make_http_prober(kit::App& app);

}  // namespace orvix_desktop::summaries
