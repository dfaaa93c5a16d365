// Changes of the desktop's secrets in the keyring (the session token, provider keys), run off
// the main thread one after another in the order they were asked for, so that a secret saved
// and then removed at once ends removed. Each change's `done` runs on the main thread after it,
// with its outcome (the keyring's error on failure, whose text never holds the secret).
//
// Usage (main thread):
//   queue_keyring_change(app, [store, target, value] { return write(*store, target, value); },
//                        [](kit::App& app, KeyringOutcome outcome) { ... });
//   KeyringOutcome outcome = co_await keyring_change(app, change);  // in a main-thread task
//   KeyringEnd end = co_await keyring_change_to_its_end(app, {change, landed, waiting, wanted});
//
// The queue is the application's; a change already queued runs even when its asker is gone.
//
// A change the keyring answers only after the store's deadline (it shows a password prompt of
// its own, as when it makes its first keyring) comes back as NoAnswer while it goes on in the
// keyring. keyring_change_to_its_end() waits for such a change's real end instead: it asks the
// keyring again every kKeyringAskAgain, a question that lands right after the change, until one
// is answered, and runs the changes queued after it only then.
#pragma once

#include <chrono>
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

// While a change has no answer, the queue asks the keyring again this long after each of its
// answers: a store that answers at once while its keyring is busy keeps the main thread no busier
// than that (the real one answers only once its deadline has passed).
inline constexpr std::chrono::milliseconds kKeyringAskAgain{500};

// The message of a change the keyring answered, late, without making it.
inline constexpr const char* kKeyringNotStoredText = "the keyring did not store it";

// A change to wait for to its end, and its asker's part in the wait.
struct LateChange {
  // On the queue's thread, as for keyring_change().
  std::function<KeyringOutcome()> change;
  // On the queue's thread, after the change went unanswered: whether the keyring now holds what
  // the change asked for, or the keyring's error (NoAnswer while it is still busy).
  std::function<std::expected<bool, orvix_linux::credentials::CredentialError>()> landed;
  // On the main thread, each time the keyring's deadline passes without the change's end (its
  // prompt may be up); may be empty.
  std::function<void()> waiting;
  // On the main thread: whether the asker still waits for the end. Once it does not, the queue
  // stops asking and goes on with the changes after this one. It may outlive the asker's task,
  // so it holds no reference into it.
  std::function<bool()> wanted;
};

// How a LateChange ended.
struct KeyringEnd {
  enum class Kind {
    Done,     // the keyring made the change
    Refused,  // it answered, late, without making it (a dismissed prompt); kKeyringNotStoredText
    Failed,   // it refused the change in time; the keyring holds what it held
    Unknown,  // the end was not learned (the asker stopped waiting, or the keyring could not be
              // asked again): the change may land yet
  };
  Kind kind = Kind::Unknown;
  std::string message;  // the keyring's sentence, for all kinds but Done
};

// Queues `change` at the call; the task gives its end. Cancelling the waiting task leaves the
// change queued, and the queue asks `wanted` whether to go on waiting.
kit::Task<KeyringEnd> keyring_change_to_its_end(kit::App& app, LateChange change);

}  // namespace orvix_desktop::credentials
