#include "apps/desktop/src/services/credentials/keyring_queue.h"

#include "apps/desktop/src/services/logging/logger.h"

#include <deque>
#include <utility>

#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::credentials {
namespace {

struct KeyringChange {
  std::function<KeyringOutcome()> change;
  std::function<void(kit::App&, KeyringOutcome)> done;
};

// Main thread only.
struct KeyringQueue {
  std::deque<KeyringChange> waiting;
  bool running = false;
  // A change got no answer within the keyring's deadline, and none has been answered since.
  bool unanswered = false;
};

// Logs a change's outcome. A keyring that has not answered within its deadline was reached and
// is busy, most often with its own password prompt, which may take the person minutes: that wait
// is logged once when it begins and once when it ends, not at each change or read queued behind
// it. Any other failure is logged each time. The keyring's own text: never the secret.
void log_outcome(KeyringQueue& queue, const KeyringOutcome& outcome) {
  using Kind = orvix_linux::credentials::CredentialError::Kind;
  const auto log = logging::logger(logging::Target::Program);
  if (!outcome && outcome.error().kind == Kind::NoAnswer) {
    if (!std::exchange(queue.unanswered, true)) {
      log->info("keyring: no answer yet, still waiting (it may be waiting for its password prompt to be answered)");
    }
    return;
  }
  if (std::exchange(queue.unanswered, false)) log->info("keyring: answered after the wait");
  if (!outcome) log->warn("keyring: {}", outcome.error().message);
}

kit::Task<void> drain(kit::App& app) {
  for (;;) {
    auto& queue = app.global<KeyringQueue>();
    if (queue.waiting.empty()) {
      queue.running = false;
      co_return;
    }
    KeyringChange next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    auto work = kit::background(app.executor(), std::move(next.change));
    KeyringOutcome outcome = co_await work;
    log_outcome(app.global<KeyringQueue>(), outcome);
    if (next.done) next.done(app, std::move(outcome));
  }
}

kit::Task<KeyringOutcome> receive(kit::Receiver<KeyringOutcome> rx) {
  auto received = rx.recv();
  std::optional<KeyringOutcome> outcome = co_await received;
  // The queue drops a change's `done` only when the application goes.
  if (!outcome) {
    co_return std::unexpected(orvix_linux::credentials::CredentialError{
        orvix_linux::credentials::CredentialError::Kind::Stopped, "the keyring queue stopped"});
  }
  co_return std::move(*outcome);
}

}  // namespace

void queue_keyring_change(kit::App& app, std::function<KeyringOutcome()> change,
                          std::function<void(kit::App&, KeyringOutcome)> done) {
  if (!app.has_global<KeyringQueue>()) app.set_global(KeyringQueue{});
  auto& queue = app.global<KeyringQueue>();
  queue.waiting.push_back({std::move(change), std::move(done)});
  if (queue.running) return;
  queue.running = true;
  app.spawn(drain(app)).detach();
}

kit::Task<KeyringOutcome> keyring_change(kit::App& app, std::function<KeyringOutcome()> change) {
  auto [tx, rx] = kit::make_channel<KeyringOutcome>(app.executor());
  queue_keyring_change(app, std::move(change),
                       [tx = std::move(tx)](kit::App&, KeyringOutcome outcome) mutable {
                         tx.send(std::move(outcome));
                       });
  return receive(std::move(rx));
}

}  // namespace orvix_desktop::credentials
