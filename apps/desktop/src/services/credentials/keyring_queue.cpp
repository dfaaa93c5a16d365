#include "apps/desktop/src/services/credentials/keyring_queue.h"

#include "apps/desktop/src/services/logging/logger.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::credentials {
namespace {

using orvix_linux::credentials::CredentialError;

struct KeyringChange {
  std::function<KeyringOutcome()> change;
  std::function<void(kit::App&, KeyringOutcome)> done;
  // Set for a change waited for to its end, which `ended` is given in place of `done`.
  std::optional<LateChange> late;
  std::function<void(KeyringEnd)> ended;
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

// Runs one keyring call off the main thread.
kit::Task<KeyringOutcome> run_call(kit::App& app, std::function<KeyringOutcome()> call) {
  auto work = kit::background(app.executor(), std::move(call));
  KeyringOutcome outcome = co_await work;
  log_outcome(app.global<KeyringQueue>(), outcome);
  co_return outcome;
}

// After a late change's `outcome`: its end, asking the keyring again while it has none and the
// asker still waits.
kit::Task<KeyringEnd> follow_to_its_end(kit::App& app, const LateChange& late,
                                        KeyringOutcome outcome) {
  if (outcome) co_return KeyringEnd{KeyringEnd::Kind::Done, {}};
  if (outcome.error().kind != CredentialError::Kind::NoAnswer) {
    co_return KeyringEnd{KeyringEnd::Kind::Failed, std::move(outcome.error().message)};
  }
  std::string last = std::move(outcome.error().message);
  while (late.wanted()) {
    if (late.waiting) late.waiting();
    co_await kit::sleep(app.executor(), kKeyringAskAgain);
    if (!late.wanted()) break;
    // Written on the queue's thread before the answer comes back to the main thread.
    auto holds = std::make_shared<bool>(false);
    auto asked = run_call(app, [landed = late.landed, holds]() -> KeyringOutcome {
      auto answer = landed();
      if (!answer) return std::unexpected(std::move(answer.error()));
      *holds = *answer;
      return {};
    });
    KeyringOutcome answered = co_await asked;
    if (answered) {
      if (*holds) co_return KeyringEnd{KeyringEnd::Kind::Done, {}};
      co_return KeyringEnd{KeyringEnd::Kind::Refused, kKeyringNotStoredText};
    }
    last = std::move(answered.error().message);
    if (answered.error().kind != CredentialError::Kind::NoAnswer) break;
  }
  co_return KeyringEnd{KeyringEnd::Kind::Unknown, std::move(last)};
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
    auto work = run_call(app, std::move(next.change));
    KeyringOutcome outcome = co_await work;
    if (next.late) {
      auto following = follow_to_its_end(app, *next.late, std::move(outcome));
      KeyringEnd end = co_await following;
      if (next.ended) next.ended(std::move(end));
    } else if (next.done) {
      next.done(app, std::move(outcome));
    }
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

void queue_change(kit::App& app, KeyringChange change) {
  if (!app.has_global<KeyringQueue>()) app.set_global(KeyringQueue{});
  auto& queue = app.global<KeyringQueue>();
  queue.waiting.push_back(std::move(change));
  if (queue.running) return;
  queue.running = true;
  app.spawn(drain(app)).detach();
}

kit::Task<KeyringEnd> receive_end(kit::Receiver<KeyringEnd> rx) {
  auto received = rx.recv();
  std::optional<KeyringEnd> end = co_await received;
  if (!end) co_return KeyringEnd{KeyringEnd::Kind::Unknown, "the keyring queue stopped"};
  co_return std::move(*end);
}

}  // namespace

void queue_keyring_change(kit::App& app, std::function<KeyringOutcome()> change,
                          std::function<void(kit::App&, KeyringOutcome)> done) {
  queue_change(app, {.change = std::move(change), .done = std::move(done)});
}

kit::Task<KeyringOutcome> keyring_change(kit::App& app, std::function<KeyringOutcome()> change) {
  auto [tx, rx] = kit::make_channel<KeyringOutcome>(app.executor());
  queue_keyring_change(app, std::move(change),
                       [tx = std::move(tx)](kit::App&, KeyringOutcome outcome) mutable {
                         tx.send(std::move(outcome));
                       });
  return receive(std::move(rx));
}

kit::Task<KeyringEnd> keyring_change_to_its_end(kit::App& app, LateChange change) {
  auto [tx, rx] = kit::make_channel<KeyringEnd>(app.executor());
  auto call = std::move(change.change);
  queue_change(
      app, {.change = std::move(call),
            .late = std::move(change),
            .ended = [tx = std::move(tx)](KeyringEnd end) mutable { tx.send(std::move(end)); }});
  return receive_end(std::move(rx));
}

}  // namespace orvix_desktop::credentials
