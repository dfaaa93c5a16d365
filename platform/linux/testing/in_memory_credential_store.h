// An in-memory credential store for tests of the callers (start-up, sign-in, provider
// keys). It keeps the bytes of each target in a map and applies the same reading rules
// as the real store; a test can make the next calls fail to show how a caller handles a
// keyring that is missing or refuses.
//
// Usage:
//   orvix_linux::credentials::InMemoryCredentialStore store;
//   store.put_bytes(target, "\xff");                  // plant something unreadable
//   store.fail_with({Kind::Unavailable, "no keyring"}); // every call fails until cleared
//
// Thread-safe: a mutex guards the map, so tests may call it from worker threads.
#pragma once

#include "platform/linux/credentials/credential_store.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvix_linux::credentials {

class InMemoryCredentialStore final : public CredentialStore {
 public:
  [[nodiscard]] std::expected<std::optional<std::string>, CredentialError> read(
      std::string_view target) override;
  [[nodiscard]] std::expected<void, CredentialError> write(std::string_view target,
                                                           std::string_view secret) override;
  [[nodiscard]] std::expected<void, CredentialError> remove(std::string_view target) override;

  // Stores raw bytes, bypassing write(); the reading rules still apply to them.
  void put_bytes(std::string_view target, std::string_view bytes);
  // The raw bytes under `target`, if any.
  [[nodiscard]] std::optional<std::string> bytes(std::string_view target) const;
  // Every call fails with `error` until called with an empty optional.
  void fail_with(std::optional<CredentialError> error);
  // Only remove() fails with `error` (a keyring that keeps what it was asked to delete).
  void fail_removes_with(std::optional<CredentialError> error);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;  // guarded by mutex_
  std::optional<CredentialError> failure_;                   // guarded by mutex_
  std::optional<CredentialError> remove_failure_;            // guarded by mutex_
};

}  // namespace orvix_linux::credentials
