// The bridge's DTLS contexts offer X25519 first, whatever the system's TLS settings put first
// (this machine's put P-384 first), and take no session tickets; every other context keeps what
// OpenSSL made of them. Read from the extensions of a context's ClientHello.

#include "brenthal/src/crypto/dtls_key_exchange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace brenthal {
namespace {

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

using Extensions = std::map<uint16_t, std::vector<uint8_t>>;

// The extensions of the first ClientHello an SSL of `context` sends, by type; empty when the
// hello cannot be read.
Extensions client_hello_extensions(SSL_CTX* context, bool datagram) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context), SSL_free);
  if (!ssl) return {};
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl.get(), in, out);
  SSL_set_connect_state(ssl.get());
  (void)SSL_do_handshake(ssl.get());  // wants the server's answer: the hello is written
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  const std::vector<uint8_t> bytes(data, data + (size > 0 ? size : 0));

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

}  // namespace
}  // namespace brenthal
