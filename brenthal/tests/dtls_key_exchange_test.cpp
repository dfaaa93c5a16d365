// The bridge's DTLS contexts offer X25519 first, whatever the system's TLS settings put first
// (this machine's put P-384 first); every other context keeps what OpenSSL made of them. Read
// from the groups a context's ClientHello offers.

#include "brenthal/src/dtls_key_exchange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace brenthal {
namespace {

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// The supported_groups extension of the first ClientHello an SSL of `context` sends, in order;
// empty when it cannot be read.
std::vector<uint16_t> offered_groups(SSL_CTX* context, bool datagram) {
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
  while (at + 4 <= end && end <= bytes.size()) {
    const size_t type = u16(at);
    const size_t length = u16(at);
    if (type == 10) {  // supported_groups: a length, then the groups
      std::vector<uint16_t> groups;
      for (size_t p = at + 2; p + 2 <= at + length;) groups.push_back(static_cast<uint16_t>(u16(p)));
      return groups;
    }
    at += length;
  }
  return {};
}

TEST(DtlsKeyExchange, DtlsContextsOfferX25519FirstAndOthersKeepOpenSslsGroups) {
  // Through the name libwebrtc and the signalling call, which the link sends to the wrapper.
  Context dtls(SSL_CTX_new(DTLS_method()), SSL_CTX_free);
  ASSERT_TRUE(dtls);
  // The IANA numbers: x25519, secp256r1, secp384r1, secp521r1.
  EXPECT_EQ(offered_groups(dtls.get(), true),
            (std::vector<uint16_t>{0x001d, 0x0017, 0x0018, 0x0019}));

  for (const SSL_METHOD* method : {TLS_method(), TLS_client_method()}) {
    Context wrapped(SSL_CTX_new(method), SSL_CTX_free);
    Context openssls(__real_SSL_CTX_new(method), SSL_CTX_free);
    ASSERT_TRUE(wrapped && openssls);
    const auto groups = offered_groups(wrapped.get(), false);
    EXPECT_FALSE(groups.empty());
    EXPECT_EQ(groups, offered_groups(openssls.get(), false));
  }
}

}  // namespace
}  // namespace brenthal
