// KeyringWorker: runs the keyring's calls one after another on a thread of its own, and gives
// each caller the call's answer or, once the deadline has passed, a CredentialError of kind
// NoAnswer ("Orvix could not reach your keyring..."). A keyring whose collection is locked with
// no one to unlock it, or a Secret Service that never replies, otherwise holds its caller for
// good. A call that has not answered goes on on the worker's thread (an unlock prompt may still
// be answered); the calls after it wait behind it, each with its own deadline, so that changes
// still land in the order they were asked for.
//
//   KeyringWorker worker(std::chrono::seconds(10));
//   std::expected<void, CredentialError> written =
//       worker.run<void>([&] { return write_to_keyring(target, secret); });
//
// A worker's waits belong to a `KeyringWaits` its program shares among its stores: at quit
// `stop()` ends every one of those waits at once with a CredentialError of kind Stopped (and their
// later calls fail so at once), so a call that is stuck never holds the program's exit; its
// thread is left to the process's end.
//
// Threads: `run` may be called from any thread, from several at once. Destruction never waits.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/linux/credentials/credential_store.h"

namespace orvix_linux::credentials {

// What a keyring call gives when the keyring did not answer within its deadline.
inline constexpr const char* kKeyringNoAnswerText =
    "Orvix could not reach your keyring. Make sure it is unlocked, then try again.";
// What it gives once the program has stopped waiting for the keyring (it is quitting).
inline constexpr const char* kKeyringStoppedText = "Orvix stopped waiting for your keyring.";

// The waits of one program's keyring calls, ended together when the program quits. Shared by the
// workers made with it and by whoever ends them; any thread.
class KeyringWaits {
 public:
  // Ends every wait of the workers made with this at once; their calls made afterwards fail at
  // once. There is no way back: a program stops waiting only when it quits.
  void stop();

 private:
  friend class KeyringWorker;
  bool stopped_ = false;  // guarded by the keyring workers' lock
};

class KeyringWorker {
 public:
  // Waits at most `deadline` for each call, and not at all once `waits` has been stopped (a
  // worker without one of its program's waits the deadline).
  explicit KeyringWorker(std::chrono::milliseconds deadline,
                         std::shared_ptr<KeyringWaits> waits = std::make_shared<KeyringWaits>());
  ~KeyringWorker();
  KeyringWorker(const KeyringWorker&) = delete;
  KeyringWorker& operator=(const KeyringWorker&) = delete;

  template <class T>
  std::expected<T, CredentialError> run(std::function<std::expected<T, CredentialError>()> call) {
    using Answer = std::expected<T, CredentialError>;
    auto answer = std::make_shared<std::optional<Answer>>();    // written under the waits' lock
    auto computed = std::make_shared<std::optional<Answer>>();  // the worker's thread only
    if (auto failed = run_job({.call = [call = std::move(call), computed] { *computed = call(); },
                               .publish = [answer, computed] { *answer = std::move(*computed); },
                               .answered = [answer] { return answer->has_value(); }})) {
      return std::unexpected(std::move(*failed));
    }
    return std::move(**answer);
  }

  struct Job {
    std::function<void()> call;      // on the worker's thread, without the lock
    std::function<void()> publish;   // on the worker's thread, under the lock
    std::function<bool()> answered;  // under the lock
  };
  struct State;

 private:
  // Runs the job's call on the worker; an error when no answer came in time.
  std::optional<CredentialError> run_job(Job job);

  const std::chrono::milliseconds deadline_;
  const std::shared_ptr<KeyringWaits> waits_;
  const std::shared_ptr<State> state_;
};

}  // namespace orvix_linux::credentials
