// Where this computer keeps the certificate authorities it trusts, for every TLS client of the
// program (the service and model downloads over libcurl, the media server's WebSocket over
// OpenSSL), so that all of them trust the same ones as the system's other programs do.
//
//   const TrustStore trust = system_trust_store();
//   curl_easy_setopt(easy, CURLOPT_CAINFO, trust.file.empty() ? nullptr : trust.file.c_str());
//   curl_easy_setopt(easy, CURLOPT_CAPATH, trust.folder.empty() ? nullptr : trust.folder.c_str());
//
// The bundle file is `CURL_CA_BUNDLE`, else `SSL_CERT_FILE`, else Debian's bundle (the one
// `update-ca-certificates` writes); the folder of hashed certificates is `SSL_CERT_DIR`, else
// `/etc/ssl/certs`. A file or folder that is not there is left out (empty), as OpenSSL does.
//
// Pure apart from the environment and file look-ups it is given; any thread.
#pragma once

#include <functional>
#include <string>

namespace orvix_tls {

inline constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
inline constexpr const char* kSystemFolder = "/etc/ssl/certs";

struct TrustStore {
  std::string file;    // a PEM bundle of trusted CA certificates; empty: none
  std::string folder;  // a folder of hashed CA certificates (c_rehash); empty: none

  bool operator==(const TrustStore&) const = default;
};

struct TrustLookups {
  // The variable's value, null when it is not set.
  std::function<const char*(const char*)> variable;
  // Whether a file (folder: false) or folder (true) is there.
  std::function<bool(const std::string& path, bool folder)> exists;
};

[[nodiscard]] TrustStore trust_store(const TrustLookups& lookups);

// The same from the process's environment and file system.
[[nodiscard]] TrustStore system_trust_store();

}  // namespace orvix_tls
