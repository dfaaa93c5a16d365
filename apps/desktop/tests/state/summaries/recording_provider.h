// A summary provider for tests: it records every request (connection and prompt) and leaves it
// waiting until the test answers it; a request whose waiting task is dropped is counted.
#pragma once

#include <optional>
#include <vector>

#include "apps/desktop/src/state/summaries/provider_request.h"
#include "core/summarize/chat.h"
#include "core/summarize/transport.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/async/executor.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::summaries::testing {

// Records every request; each is answered by the test or left waiting.
struct RecordingProvider {
  using Result = orvix_core::summarize::LlmResult<orvix_core::summarize::Summary>;

  struct Request {
    orvix_core::summarize::ProviderConnection connection;
    orvix_core::summarize::SummaryPrompt prompt;
    std::optional<kit::Sender<Result>> answer;
  };
  std::vector<Request> requests;
  int dropped = 0;  // requests whose waiting task was dropped before an answer

  struct DropCount {
    int& dropped;
    bool answered = false;
    ~DropCount() {
      if (!answered) ++dropped;
    }
  };

  SummarizeFn fn(kit::Executor& executor) {
    return [this, &executor](orvix_core::summarize::ProviderConnection c,
                             orvix_core::summarize::SummaryPrompt p) {
      auto [tx, rx] = kit::make_channel<Result>(executor);
      requests.push_back({std::move(c), std::move(p), std::move(tx)});
      return wait(std::move(rx));
    };
  }
  kit::Task<Result> wait(kit::Receiver<Result> rx) {
    DropCount guard{dropped};
    auto result = co_await rx.recv();
    guard.answered = true;
    co_return std::move(*result);
  }
};

}  // namespace orvix_desktop::summaries::testing
