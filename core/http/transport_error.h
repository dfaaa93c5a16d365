// Errors of the HTTP client itself: no answer, or an answer that could not be read.
#pragma once

#include <cstdint>
#include <string>

namespace orvix_core::http {

enum class TransportKind {
  Connect,   // no connection (refused, unresolved, TLS handshake, connect time-out)
  Timeout,   // connected, but the total time-out passed
  Request,   // sending the request failed, or the server closed before answering
  Body,      // reading the answer body failed (or it was larger than allowed)
  Decode,    // the body was not what the caller expected (JSON)
  Builder,   // the request could not be built (bad URL, bad header value)
  Redirect,  // too many redirects, or a redirect we refuse to follow
};

// Why a TLS handshake failed (always of kind Connect).
enum class TlsFailure {
  None,
  Handshake,    // the secure connection could not be set up (no TLS there, no common protocol)
  Certificate,  // the server's certificate was refused: an issuer this computer does not trust,
                // expired, or made out to another name
};

struct TransportError {
  TransportKind kind = TransportKind::Request;
  std::string text;  // never holds a token or a query string
  std::string url;   // the request's address without user information, query and fragment
  // Status of an answer head that arrived before the failure (reading its body failed); 0: none.
  uint16_t status = 0;
  TlsFailure tls = TlsFailure::None;
};

}  // namespace orvix_core::http
