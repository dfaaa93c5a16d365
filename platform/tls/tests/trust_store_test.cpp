/*
 * Checks the choice of certificate file and folder against a table, with a map and a set in place
 * of the environment and the disk, so the result does not depend on the machine. Each row goes
 * through trust_store once, and its name labels a mismatch.
 */
#include "platform/tls/trust_store.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace orvix_tls {
namespace {

struct Case {
  const char* name;
  // A name absent from the map reaches trust_store as null, one mapped to "" as an empty string;
  // both must fall through to the next choice.
  std::map<std::string, std::string> variables;
  std::set<std::string> present;  // files and folders that are there
  TrustStore expected;
};

TEST(TrustStoreTest, VariablesComeBeforeTheSystemsStoreAndMissingPlacesAreLeftOut) {
  const std::set<std::string> system = {kSystemBundle, kSystemFolder};
  const Case cases[] = {
      {"nothing set", {}, system, {kSystemBundle, kSystemFolder}},
      {"SSL_CERT_FILE",
       {{"SSL_CERT_FILE", "/t/ca.pem"}},
       {"/t/ca.pem", kSystemFolder},
       {"/t/ca.pem", kSystemFolder}},
      {"CURL_CA_BUNDLE before SSL_CERT_FILE",
       {{"CURL_CA_BUNDLE", "/t/curl.pem"}, {"SSL_CERT_FILE", "/t/ssl.pem"}},
       {"/t/curl.pem", "/t/ssl.pem", kSystemFolder},
       {"/t/curl.pem", kSystemFolder}},
      {"an empty variable counts as unset",
       {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", "/t/s.pem"}},
       {"/t/s.pem", kSystemFolder},
       {"/t/s.pem", kSystemFolder}},
      {"SSL_CERT_DIR",
       {{"SSL_CERT_DIR", "/t/certs"}},
       {kSystemBundle, "/t/certs"},
       {kSystemBundle, "/t/certs"}},
      // A named file that is not there does not bring back the system's bundle.
      {"a missing file", {{"SSL_CERT_FILE", "/nonexistent"}}, system, {"", kSystemFolder}},
      {"no ca-certificates installed", {}, {}, {"", ""}},
  };
  for (const auto& c : cases) {
    // The folder flag is ignored here, so the rows cover which paths are chosen, not whether each
    // is of the right kind.
    const TrustStore got = trust_store({
        .variable = [&](const char* name) -> const char* {
          // The pointer handed back is into the row's own string, so it stays valid throughout the
          // call.
          const auto it = c.variables.find(name);
          return it == c.variables.end() ? nullptr : it->second.c_str();
        },
        .exists = [&](const std::string& path, bool) { return c.present.contains(path); },
    });
    EXPECT_EQ(got.file, c.expected.file) << c.name;
    EXPECT_EQ(got.folder, c.expected.folder) << c.name;
  }
}

}  // namespace
}  // namespace orvix_tls
