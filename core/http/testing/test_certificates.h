// A certificate authority made at test time, and a server certificate it signs for 127.0.0.1,
// ::1 and localhost. Nothing is read from or written to disk.
#pragma once

#include <string>

namespace orvix_core::http::testing {

struct TestCertificates {
  std::string ca_pem;           // trust this in the client under test
  std::string server_cert_pem;  // leaf, signed by the CA
  std::string server_key_pem;
};

// One set per process, made on first use (key generation is the slow part).
const TestCertificates& test_certificates();

// A fresh CA and leaf every call: for checking that a server signed by another CA is refused.
TestCertificates make_test_certificates();

}  // namespace orvix_core::http::testing
