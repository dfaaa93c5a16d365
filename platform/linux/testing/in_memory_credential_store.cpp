/*
 * Keeps secrets in a map under one mutex and lets a test switch failures on. read, write and
 * remove look at the planted failure before they touch the map, so a failed call changes nothing.
 * put_bytes, bytes and size skip that check, so a test can plant and inspect entries while
 * failures are on.
 */
#include "platform/linux/testing/in_memory_credential_store.h"

namespace orvix_linux::credentials {

std::expected<std::optional<std::string>, CredentialError> InMemoryCredentialStore::read(
    std::string_view target) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  const auto it = entries_.find(target);
  // A missing target is a successful read that holds no value, not an error.
  if (it == entries_.end()) return std::optional<std::string>();
  // The conversion runs at each read, whether write or put_bytes stored the bytes.
  return secret_from_stored_bytes(it->second);
}

std::expected<void, CredentialError> InMemoryCredentialStore::write(std::string_view target,
                                                                    std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  entries_.insert_or_assign(std::string(target), std::string(secret));
  return {};
}

std::expected<void, CredentialError> InMemoryCredentialStore::remove(std::string_view target) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  // Checked second: with both failures set, remove reports the general one.
  if (remove_failure_) return std::unexpected(*remove_failure_);
  // Removing a target that is not there succeeds too.
  if (const auto it = entries_.find(target); it != entries_.end()) entries_.erase(it);
  return {};
}

void InMemoryCredentialStore::put_bytes(std::string_view target, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(target), std::string(bytes));
}

std::optional<std::string> InMemoryCredentialStore::bytes(std::string_view target) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(target);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void InMemoryCredentialStore::fail_with(std::optional<CredentialError> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

void InMemoryCredentialStore::fail_removes_with(std::optional<CredentialError> error) {
  std::lock_guard lock(mutex_);
  remove_failure_ = std::move(error);
}

std::size_t InMemoryCredentialStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace orvix_linux::credentials
