// Summary requests sent on the "orvix-http" runtime and awaited from a main-thread kit task.
// The answer comes back through the kit executor; dropping the awaiting task aborts the
// request on the runtime and drops whatever it would have answered.
#pragma once

#include <functional>

#include "core/summarize/chat.h"
#include "platform/kit/executor.h"
#include "platform/kit/task.h"

namespace orvix_desktop::summaries {

using SummarizeFn =
    std::function<kit::Task<orvix_core::summarize::LlmResult<orvix_core::summarize::Summary>>(
        orvix_core::summarize::ProviderConnection, orvix_core::summarize::SummaryPrompt)>;

// The real request: the process's provider client, the shared HTTP runtime.
[[nodiscard]] SummarizeFn make_http_summarizer(kit::Executor& executor);

}  // namespace orvix_desktop::summaries
