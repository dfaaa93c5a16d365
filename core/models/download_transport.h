#pragma once

// The seam between a model download and HTTP.
//
// A transport sends one GET and hands the answer to a `ResponseSink` as it arrives: first the
// final status (after redirects), then the body piece by piece. The sink can stop the transfer
// at either point. `get` blocks the calling thread until the transfer ends; the download runs
// it on its own worker thread.
//
// Usage:
//   CurlDownloadTransport transport;
//   auto result = transport.get(request, sink);
//   // result: ok when the body ended (or the sink stopped it), else a TransportError
//
// Fakes and the loopback test server live in core/models/testing/.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvix_core::models {

struct DownloadRequest {
  std::string url;
  // When set, ask only for the bytes from this offset on ("Range: bytes=N-").
  std::optional<std::uint64_t> range_from;
};

struct TransportError {
  enum class Kind {
    Connect,  // no connection could be made
    Timeout,  // connecting took too long, or the server fell silent
    Transit,  // the request or the answer broke on the way
    Body,     // reading the body failed
    Setup,    // the client could not be built or the address is refused
  };
  Kind kind = Kind::Transit;
  std::string message;
};

class ResponseSink {
 public:
  enum class Next { Continue, Stop };
  virtual ~ResponseSink() = default;
  // The final answer's status, before any of its body.
  virtual Next on_status(int status) = 0;
  // One piece of the body, in order.
  virtual Next on_body(std::span<const char> piece) = 0;
  // Polled while the transfer waits; Stop ends it.
  virtual Next on_idle() { return Next::Continue; }
};

class DownloadTransport {
 public:
  virtual ~DownloadTransport() = default;
  // Ok when the body ended or the sink said Stop (on_status is always called before a
  // successful return); a TransportError otherwise.
  [[nodiscard]] virtual std::optional<TransportError> get(const DownloadRequest& request,
                                                          ResponseSink& sink) = 0;
};

}  // namespace orvix_core::models
