// Provider requests (summaries, model lists, "Test" probes) sent on the "orvix-http" runtime and
// awaited from a main-thread kit task.
// The answer comes back through the kit executor; dropping the awaiting task aborts the
// request on the runtime and drops whatever it would have answered.
#pragma once

#include <functional>
#include <vector>

#include "core/summarize/chat.h"
#include "platform/kit/executor.h"
#include "platform/kit/task.h"

namespace orvix_desktop::summaries {

using SummarizeFn =
    std::function<kit::Task<orvix_core::summarize::LlmResult<orvix_core::summarize::Summary>>(
        orvix_core::summarize::ProviderConnection, orvix_core::summarize::SummaryPrompt)>;

using ListModelsFn = std::function<
    kit::Task<orvix_core::summarize::LlmResult<std::vector<orvix_core::summarize::ListedModel>>>(
        orvix_core::summarize::ProviderConnection)>;
using ProbeModelFn = std::function<kit::Task<orvix_core::summarize::LlmResult<void>>(
    orvix_core::summarize::ProviderConnection)>;

// The real requests: the process's provider client, the shared HTTP runtime.
[[nodiscard]] SummarizeFn make_http_summarizer(kit::Executor& executor);
[[nodiscard]] ListModelsFn make_http_lister(kit::Executor& executor);
[[nodiscard]] ProbeModelFn make_http_prober(kit::Executor& executor);

}  // namespace orvix_desktop::summaries
