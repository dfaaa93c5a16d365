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
};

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
    // The keyring's own text: never the secret.
    if (!outcome) {
      logging::logger(logging::Target::Program)->warn("keyring: {}", outcome.error().message);
    }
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
