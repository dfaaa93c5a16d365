#pragma once

// Incremental SHA-256 over OpenSSL. One hasher per stream of bytes; not thread-safe.

#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace orvix_core::models {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const char> bytes);
  // The digest of everything fed so far as 64 lowercase hexadecimal characters; the hasher
  // starts over afterwards.
  [[nodiscard]] std::string finish_hex();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace orvix_core::models
