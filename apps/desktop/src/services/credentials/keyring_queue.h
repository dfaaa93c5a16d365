// Changes of the desktop's secrets in the keyring (the session token, provider keys), run off
// the main thread one after another in the order they were asked for, so that a secret saved
// and then removed at once ends removed. Each change's `done` runs on the main thread after it,
// with its outcome (the keyring's error on failure, whose text never holds the secret).
//
// Usage (main thread):
//   queue_keyring_change(app, [store, target, value] { return write(*store, target, value); },
//                        [](kit::App& app, KeyringOutcome outcome) { ... });
//   KeyringOutcome outcome = co_await keyring_change(app, change);  // in a main-thread task
//
// The queue is the application's; a change already queued runs even when its asker is gone.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/kit/async/task.h"
#include "platform/linux/credentials/credential_store.h"

namespace kit {
class App;
}

namespace orvix_desktop::credentials {

using KeyringOutcome = std::expected<void, orvix_linux::credentials::CredentialError>;

void queue_keyring_change(kit::App& app, std::function<KeyringOutcome()> change,
                          std::function<void(kit::App&, KeyringOutcome)> done);

// Queues `change` at the call; the task waits for its outcome. Cancelling the waiting task
// leaves the change queued.
kit::Task<KeyringOutcome> keyring_change(kit::App& app, std::function<KeyringOutcome()> change);

}  // namespace orvix_desktop::credentials
