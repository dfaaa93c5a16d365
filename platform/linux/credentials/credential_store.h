// The seam to the operating system's secret storage: the session token and the
// language-model keys live there, never in "local.json".
//
// Usage:
//   orvix_linux::credentials::CredentialStore& store = ...;   // real or in-memory
//   auto token = store.read(target);     // expected<optional<string>, CredentialError>
//   if (!token) show(token.error().message);            // no keyring answered
//   else if (*token) use(**token);                       // a saved secret
//   auto written = store.write(target, secret);          // expected<void, ...>
//   auto removed = store.remove(target);                 // a missing entry is success
//
// Every operation may block (D-Bus round trips, an unlock prompt of the keyring), for at most
// the store's deadline: call them from a worker thread, never from the UI thread. Implementations
// keep no state a caller depends on between calls and are safe to call from several threads at
// once.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_linux::credentials {

struct CredentialError {
  enum class Kind {
    // No keyring answered: no Secret Service on the session bus, or no session bus.
    Unavailable,
    // The keyring is locked and was not unlocked.
    Locked,
    // The keyring did not answer within its deadline. The call itself goes on (the keyring may be
    // showing a prompt) and may still land; calls asked for after it land after it.
    NoAnswer,
    // The program stopped waiting for the keyring: it is quitting.
    Stopped,
    // The store was called on the UI thread, where it could freeze the program.
    WrongThread,
    // Any other failure of the keyring.
    Failed,
  };
  Kind kind = Kind::Failed;
  std::string message;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret stored under `target`. Gives an empty optional when nothing is stored,
  // or when what is stored is empty or not valid UTF-8 (the caller then acts as if
  // nothing was saved). Gives an error only when the keyring could not be asked.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, CredentialError> read(
      std::string_view target) = 0;

  // Stores `secret` under `target`, replacing what was stored there.
  [[nodiscard]] virtual std::expected<void, CredentialError> write(std::string_view target,
                                                                   std::string_view secret) = 0;

  // Removes the secret stored under `target`. Success means nothing is stored under it
  // afterwards (a target that held nothing succeeds too); a keyring that could not be
  // asked is an error, so that sign-out never claims a token is gone while it is kept.
  [[nodiscard]] virtual std::expected<void, CredentialError> remove(std::string_view target) = 0;
};

// The rule both backends apply to stored bytes: empty or not UTF-8 reads as nothing.
[[nodiscard]] std::optional<std::string> secret_from_stored_bytes(std::string_view bytes);

}  // namespace orvix_linux::credentials
