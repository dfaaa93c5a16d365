// The credential store on the desktop's Secret Service (gnome-keyring, KWallet and
// others on the session bus), through libsecret.
//
// Each secret is one item of the default collection, found by the schema
// "com.orvixcall.Credential" and its attribute "target". There is no fallback: when no
// Secret Service answers, every operation fails with CredentialError::Kind::Unavailable
// and nothing is written anywhere else.
//
// Threads: every call blocks on D-Bus and may wait for an unlock prompt, so callers run
// it on a worker thread. The calls themselves run one after another on the store's own
// thread (keyring_worker.h); a caller waits at most `Deps::deadline` for the keyring's
// answer, then gets Kind::NoAnswer. When `Deps::ui_thread` is given, a call made on that
// thread fails with Kind::WrongThread instead of blocking it. Safe to call from several
// threads at once; destruction never waits for a call in progress.
#pragma once

#include "platform/linux/credentials/credential_store.h"
#include "platform/linux/credentials/keyring_worker.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace orvix_linux::credentials {

// How long a caller waits for the keyring's answer.
inline constexpr std::chrono::milliseconds kKeyringDeadline{10000};

class SecretServiceCredentialStore final : public CredentialStore {
 public:
  struct Deps {
    // The thread that must never block on the keyring (the UI thread), if known.
    std::optional<std::thread::id> ui_thread;
    // How long a caller waits for the keyring: long enough for a keyring started on demand.
    std::chrono::milliseconds deadline = kKeyringDeadline;
    // The program's keyring waits, which its quit ends; the store's own when not given.
    std::shared_ptr<KeyringWaits> waits = std::make_shared<KeyringWaits>();
    // Whether the keyring holds nothing for a target, asked on the store's thread before a
    // read's lookup; libsecret's search for the paths of the target's items when not given.
    std::function<std::expected<bool, CredentialError>(const std::string& target)> nothing_stored;
  };

  SecretServiceCredentialStore() : SecretServiceCredentialStore(Deps{}) {}
  explicit SecretServiceCredentialStore(Deps deps);

  [[nodiscard]] std::expected<std::optional<std::string>, CredentialError> read(
      std::string_view target) override;
  [[nodiscard]] std::expected<void, CredentialError> write(std::string_view target,
                                                           std::string_view secret) override;
  [[nodiscard]] std::expected<void, CredentialError> remove(std::string_view target) override;

 private:
  [[nodiscard]] std::expected<void, CredentialError> check_thread() const;

  const Deps deps_;
  std::unique_ptr<KeyringWorker> worker_;
};

}  // namespace orvix_linux::credentials
