// The HTTP client trusts what this computer trusts: the system's store, or the bundle or folder
// the usual variables name. A server whose certificate comes from a CA made here is refused
// until that CA is trusted one of those ways, and the refusal says it was the certificate.

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/http/http_client.h"
#include "core/http/testing/test_server.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"

namespace orvix_core::http {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariables[] = {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR"};

// The test's trust variables, put back as they were when it ends.
class SavedVariables {
 public:
  SavedVariables() {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The name OpenSSL looks a CA up by in a certificate folder: its subject's hash, ".0".
std::string hashed_name(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (cert == nullptr) return {};
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(HttpTrustStoreTest, APrivateCaIsTrustedThroughTheVariablesAndRefusedWithoutThem) {
  SavedVariables saved;
  auto runtime = std::move(*runtime::Runtime::start({.name = "orvix-http", .workers = 1}));
  // No `ca_pem`: the client trusts what the system does.
  auto client = std::move(*HttpClient::create({}));
  const auto& certificates = testing::test_certificates();
  testing::TestServer server;
  server.answer("/api/health", {.status = 200, .body = "ok"});

  const fs::path folder = fs::path(::testing::TempDir()) / "orvix-trust-store-test";
  fs::remove_all(folder);
  fs::create_directories(folder / "certs");
  write_file(folder / "ca.pem", certificates.ca_pem);
  const std::string hashed = hashed_name(certificates.ca_pem);
  ASSERT_FALSE(hashed.empty());
  write_file(folder / "certs" / hashed, certificates.ca_pem);

  struct Row {
    const char* name;
    const char* variable;  // null: none set
    fs::path value;
    bool trusted;
  };
  const Row rows[] = {
      {"the system's store alone", nullptr, {}, false},
      {"SSL_CERT_FILE", "SSL_CERT_FILE", folder / "ca.pem", true},
      {"CURL_CA_BUNDLE", "CURL_CA_BUNDLE", folder / "ca.pem", true},
      {"SSL_CERT_DIR", "SSL_CERT_DIR", folder / "certs", true},
      {"a bundle that is not there", "SSL_CERT_FILE", folder / "missing.pem", false},
  };
  for (const auto& row : rows) {
    for (const char* name : kVariables) unsetenv(name);
    if (row.variable != nullptr) setenv(row.variable, row.value.c_str(), 1);
    auto sent = runtime::testing::block_on(runtime->executor(),
                                           client->send({.url = server.origin() + "/api/health"}));
    ASSERT_TRUE(sent && *sent) << row.name;
    const auto& answer = **sent;
    EXPECT_EQ(answer.has_value(), row.trusted) << row.name;
    if (answer) {
      EXPECT_EQ(answer->body, "ok") << row.name;
    } else {
      EXPECT_EQ(answer.error().kind, TransportKind::Connect) << row.name;
      EXPECT_EQ(answer.error().tls, TlsFailure::Certificate) << row.name;
      EXPECT_NE(answer.error().text.find("certificate"), std::string::npos)
          << row.name << ": " << answer.error().text;
    }
  }
  fs::remove_all(folder);
}

TEST(HttpTrustStoreTest, PlainHttpOnAnHttpsPortIsAFailedHandshakeNotACertificate) {
  auto runtime = std::move(*runtime::Runtime::start({.name = "orvix-http", .workers = 1}));
  auto client = std::move(*HttpClient::create({.ca_pem = testing::test_certificates().ca_pem}));
  testing::TestServer plain(testing::TestServer::Scheme::Http);
  const std::string https = "https://127.0.0.1:" + std::to_string(plain.port()) + "/";
  auto sent = runtime::testing::block_on(runtime->executor(), client->send({.url = https}));
  ASSERT_TRUE(sent && *sent);
  ASSERT_FALSE(**sent);
  EXPECT_EQ((**sent).error().kind, TransportKind::Connect);
  EXPECT_EQ((**sent).error().tls, TlsFailure::Handshake) << (**sent).error().text;
}

}  // namespace
}  // namespace orvix_core::http
