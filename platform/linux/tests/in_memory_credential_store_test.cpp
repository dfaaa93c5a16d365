/*
 * Checks that failures injected into the in-memory store reach the caller as errors and leave the
 * stored secret alone, and that passing nullopt brings normal behaviour back.
 */
#include "platform/linux/testing/in_memory_credential_store.h"

#include <gtest/gtest.h>

namespace orvix_linux::credentials {
namespace {

TEST(InMemoryCredentialStore, InjectedFailuresReachTheCaller) {
  InMemoryCredentialStore store;
  ASSERT_TRUE(store.write("t", "token").has_value());

  store.fail_removes_with(CredentialError{CredentialError::Kind::Locked, "the keyring is locked"});
  auto removed = store.remove("t");
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().kind, CredentialError::Kind::Locked);
  EXPECT_EQ(store.bytes("t"), "token");  // still there, and the caller was told

  // Cleared first, so the failures that follow can only come from fail_with.
  store.fail_removes_with(std::nullopt);
  store.fail_with(CredentialError{CredentialError::Kind::Unavailable, "no keyring"});
  EXPECT_FALSE(store.read("t").has_value());
  EXPECT_FALSE(store.write("t", "x").has_value());
  EXPECT_FALSE(store.remove("t").has_value());

  store.fail_with(std::nullopt);
  // Still "token" and not "x": the refused write and removal changed nothing.
  EXPECT_EQ(store.read("t").value(), "token");
  EXPECT_TRUE(store.remove("t").has_value());
  EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace orvix_linux::credentials
