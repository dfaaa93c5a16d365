// The key exchange of libwebrtc's DTLS handshakes: X25519 first, whatever the system's TLS
// settings or the peer prefer, and no session tickets.
//
// libwebrtc (with OpenSSL) leaves the ECDHE groups of its DTLS contexts to OpenSSL, which takes
// them from the system's configuration. A system may put P-384 or P-521 first for TLS; both ends
// of a call then run their ephemeral keys on a curve without OpenSSL's fast code path: about
// 1 ms for each key made and each secret derived, two of each per handshake, on the network
// thread between ICE and the first SCTP packet (about 4 of the 16 ms a loopback connect of two
// peers in one process took). Browsers offer X25519 and P-256 for DTLS-SRTP.
//
// Offering X25519 first settles the handshakes where we are the DTLS client. Where we are the
// server (the publisher connection, which the media server answers as the DTLS client), OpenSSL
// by default takes the client's order, and a client on such a system (the development server's)
// puts P-384 first: we choose by our own order instead (P-384 cost each publisher handshake
// about 3 ms on loopback, 2 of them ours). Every peer that offers X25519 or P-256 gets it; one
// that offers neither still gets what it offers.
//
// A DTLS association lives and dies with its peer connection: a new connection makes a new
// certificate and a full handshake, and libwebrtc never resumes a session. The ticket a server
// encrypts and sends in its last flight of each handshake, at its client's request in every
// hello, is therefore work no connection uses.
//
// Every program that links the bridge makes its SSL contexts through `__wrap_SSL_CTX_new` (the
// link option in the bridge's CMakeLists.txt): a DTLS context gets `kDtlsGroups`,
// `SSL_OP_CIPHER_SERVER_PREFERENCE` (as a server it picks the group, and the cipher suite, by
// its own order) and `SSL_OP_NO_TICKET` (it neither asks for nor issues a ticket); every other
// context (TLS for the signalling, TURN over TLS) is left exactly as OpenSSL made it. If OpenSSL
// refuses the list (a build without X25519), the context keeps the system's groups.

#pragma once

#include <openssl/ssl.h>

namespace brenthal {

// Offered in this order; P-384 and P-521 stay for a peer that offers nothing else.
inline constexpr const char* kDtlsGroups = "X25519:P-256:P-384:P-521";

}  // namespace brenthal

extern "C" {
// OpenSSL's own SSL_CTX_new, under the name the linker's --wrap gives it.
SSL_CTX* __real_SSL_CTX_new(const SSL_METHOD* method);
// SSL_CTX_new as the bridge's programs see it. Any thread.
SSL_CTX* __wrap_SSL_CTX_new(const SSL_METHOD* method);
}
