#include "loaders/secret/secret_library.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

#include "loaders/testing/library_in_process.h"

namespace orvix_secret {
namespace {

using orvix_testing::library_in_process;

// A secret made and read back from a process that has not opened libsecret yet: the first call
// opens it. Gives 0, or the step that went wrong.
int first_value_round_trip() {
  if (library().loaded() || library_in_process("libsecret-1")) return 1;
  const std::string bytes("a\0b", 3);
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                        "application/octet-stream");
  if (!library().loaded() || !library_in_process("libsecret-1.so")) return 2;
  if (value == nullptr) return 3;
  gsize length = 0;
  const gchar* read = secret_value_get(value, &length);
  if (read == nullptr || std::string(read, length) != bytes) return 4;
  secret_value_unref(value);
  if (secret_error_get_quark() == 0) return 5;
  return 0;
}

// In a process of its own, so that no earlier test has opened libsecret yet.
TEST(SecretLibrary, IsLoadedByTheFirstCallAndKeepsBytesAsGiven) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_value_round_trip()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvix_secret
