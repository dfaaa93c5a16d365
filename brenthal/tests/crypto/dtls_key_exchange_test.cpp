// The bridge's DTLS contexts offer X25519 first, whatever the system's TLS settings put first
// (this machine's put P-384 first), choose it as servers whatever their client puts first, and
// take no session tickets; every other context keeps what OpenSSL made of them. Read from the
// extensions of a context's ClientHello and from a server's ServerKeyExchange.

#include "brenthal/src/crypto/dtls_key_exchange.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brenthal {
namespace {

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

using Extensions = std::map<uint16_t, std::vector<uint8_t>>;

// What `ssl` writes when it first takes `received` (nothing: it starts as a client).
std::vector<uint8_t> answer(SSL* ssl, const std::vector<uint8_t>& received = {}) {
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (!received.empty()) BIO_write(in, received.data(), static_cast<int>(received.size()));
  SSL_set_bio(ssl, in, out);
  (void)SSL_do_handshake(ssl);  // wants the peer's next flight: this one is written
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  return {data, data + (size > 0 ? size : 0)};
}

// The first ClientHello an SSL of `context` sends.
std::vector<uint8_t> client_hello(SSL_CTX* context) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context), SSL_free);
  if (!ssl) return {};
  SSL_set_connect_state(ssl.get());
  return answer(ssl.get());
}

// The extensions of the first ClientHello an SSL of `context` sends, by type; empty when the
// hello cannot be read.
Extensions client_hello_extensions(SSL_CTX* context, bool datagram) {
  const std::vector<uint8_t> bytes = client_hello(context);
  size_t at = datagram ? 13 + 12 : 5 + 4;  // record and handshake headers
  auto u8 = [&](size_t& p) -> size_t { return p < bytes.size() ? bytes[p++] : 0; };
  auto u16 = [&](size_t& p) -> size_t {
    const size_t high = u8(p);
    return (high << 8) | u8(p);
  };
  at += 2 + 32;                  // version, random
  at += u8(at);                  // session id
  if (datagram) at += u8(at);    // cookie
  at += u16(at);                 // cipher suites
  at += u8(at);                  // compression methods
  const size_t end = u16(at) + at;
  Extensions extensions;
  while (at + 4 <= end && end <= bytes.size()) {
    const auto type = static_cast<uint16_t>(u16(at));
    const size_t length = u16(at);
    if (at + length > end) return {};
    extensions[type].assign(bytes.begin() + at, bytes.begin() + at + length);
    at += length;
  }
  return extensions;
}

// The named group of the ServerKeyExchange in a DTLS server's first flight; 0 when there is
// none.
uint16_t key_exchange_group(const std::vector<uint8_t>& flight) {
  constexpr uint8_t kHandshake = 22;
  constexpr uint8_t kServerKeyExchange = 12;
  constexpr uint8_t kNamedCurve = 3;
  size_t at = 0;
  while (at + 13 <= flight.size()) {
    const size_t length = size_t{flight[at + 11]} << 8 | flight[at + 12];
    const size_t body = at + 13;
    at = body + length;
    // A handshake header is 12 bytes: type, length, sequence, fragment offset, fragment length.
    if (at > flight.size() || flight[body - 13] != kHandshake || length < 12 + 3 ||
        flight[body] != kServerKeyExchange) {
      continue;
    }
    const bool first_fragment =
        flight[body + 6] == 0 && flight[body + 7] == 0 && flight[body + 8] == 0;
    if (first_fragment && flight[body + 12] == kNamedCurve) {
      return static_cast<uint16_t>(flight[body + 13] << 8 | flight[body + 14]);
    }
  }
  return 0;
}

// A DTLS server context made through the wrapper, with a P-256 certificate as libwebrtc's.
Context dtls_server_context() {
  Context context(SSL_CTX_new(DTLS_method()), SSL_CTX_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
  if (!context || !key || !certificate) return Context(nullptr, SSL_CTX_free);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
  X509_set_pubkey(certificate.get(), key.get());
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0 ||
      SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
    return Context(nullptr, SSL_CTX_free);
  }
  return context;
}

constexpr uint16_t kSupportedGroups = 10;
constexpr uint16_t kSessionTicket = 35;

// The supported_groups extension's groups, in order.
std::vector<uint16_t> offered_groups(const Extensions& extensions) {
  std::vector<uint16_t> groups;
  auto found = extensions.find(kSupportedGroups);
  if (found == extensions.end()) return groups;
  const auto& body = found->second;  // a length, then the groups
  for (size_t p = 2; p + 2 <= body.size(); p += 2)
    groups.push_back(static_cast<uint16_t>(body[p] << 8 | body[p + 1]));
  return groups;
}

TEST(DtlsKeyExchange, DtlsContextsOfferX25519FirstWithoutTicketsAndOthersKeepOpenSsls) {
  // Through the name libwebrtc and the signalling call, which the link sends to the wrapper.
  Context dtls(SSL_CTX_new(DTLS_method()), SSL_CTX_free);
  ASSERT_TRUE(dtls);
  const auto hello = client_hello_extensions(dtls.get(), true);
  ASSERT_FALSE(hello.empty());
  // The IANA numbers: x25519, secp256r1, secp384r1, secp521r1.
  EXPECT_EQ(offered_groups(hello), (std::vector<uint16_t>{0x001d, 0x0017, 0x0018, 0x0019}));
  // Neither asked for as a client nor issued as a server.
  EXPECT_FALSE(hello.contains(kSessionTicket));
  EXPECT_NE(SSL_CTX_get_options(dtls.get()) & SSL_OP_NO_TICKET, 0u);

  for (const SSL_METHOD* method : {TLS_method(), TLS_client_method()}) {
    Context wrapped(SSL_CTX_new(method), SSL_CTX_free);
    Context openssls(__real_SSL_CTX_new(method), SSL_CTX_free);
    ASSERT_TRUE(wrapped && openssls);
    const auto ours = client_hello_extensions(wrapped.get(), false);
    const auto theirs = client_hello_extensions(openssls.get(), false);
    EXPECT_FALSE(offered_groups(ours).empty());
    EXPECT_EQ(offered_groups(ours), offered_groups(theirs));
    // The TLS contexts are left as OpenSSL made them, tickets and all.
    EXPECT_TRUE(ours.contains(kSessionTicket));
    EXPECT_EQ(SSL_CTX_get_options(wrapped.get()), SSL_CTX_get_options(openssls.get()));
  }
}

// As a server, the bridge's context picks the group by its own order from those its client
// offers. The development server's DTLS client offers this machine's order, P-384 first: taken
// as offered, each publisher handshake ran its two key operations on each side on P-384.
TEST(DtlsKeyExchange, DtlsServerChoosesTheGroupByItsOwnOrder) {
  Context server = dtls_server_context();
  ASSERT_TRUE(server);
  struct Case {
    std::string client_groups;  // the client's order
    uint16_t chosen;
  };
  // The IANA numbers: x25519, secp256r1. (A client must offer P-256 at all, the curve of the
  // certificate.)
  const std::vector<Case> cases = {
      {"P-384:P-521:P-256:X25519", 0x001d},
      {"P-256:X25519", 0x001d},
      {"P-521:P-384:P-256", 0x0017},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client_groups);
    // A client as OpenSSL makes it, not through the wrapper, with the case's order.
    Context client(__real_SSL_CTX_new(DTLS_method()), SSL_CTX_free);
    ASSERT_TRUE(client);
    ASSERT_EQ(SSL_CTX_set1_groups_list(client.get(), c.client_groups.c_str()), 1);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(server.get()), SSL_free);
    ASSERT_TRUE(ssl);
    SSL_set_accept_state(ssl.get());
    EXPECT_EQ(key_exchange_group(answer(ssl.get(), client_hello(client.get()))), c.chosen);
  }
}

}  // namespace
}  // namespace brenthal
