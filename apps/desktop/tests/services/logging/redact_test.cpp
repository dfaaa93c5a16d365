/*
 * Checks redact_address against a table of addresses and their expected forms: a query or fragment
 * becomes "?…", and a user and password before the host become "***".
 */
#include "apps/desktop/src/services/logging/redact.h"

#include <gtest/gtest.h>

namespace orvix_desktop::logging {
namespace {

TEST(RedactAddress, CutsWhatMayCarryASecret) {
  // An "@" after the host is part of the path and stays.
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.orvix.app", "https://api.orvix.app"},
      {"https://api.orvix.app/", "https://api.orvix.app/"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://h/p?access_token=abc", "https://h/p?…"},
      {"https://h#token=abc", "https://h?…"},
      {"https://user:pw@h:1/p", "https://***@h:1/p"},
      {"https://h/p@q", "https://h/p@q"},
      {"not a url?x", "not a url?…"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_address(in), out) << in;
}

}  // namespace
}  // namespace orvix_desktop::logging
