/*
 * Encrypts and authenticates single messages through OpenSSL's EVP calls. Both directions start in
 * begin(), which checks the sizes and prepares a context. gcm_seal() then encrypts and appends the
 * tag, while gcm_open() splits the tag off and returns plaintext only once it has been verified.
 * Each call has a context of its own, so calls share no state, and a failed step ends in an empty
 * result.
 */
#include "brenthal/src/crypto/aes_gcm.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace brenthal::crypto {
namespace {

// Lets the unique_ptr free the context on every early return.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Picks the cipher by key length in bytes; another length, such as 24, gives null, which begin()
// turns into a failure.
const EVP_CIPHER* cipher_for(std::size_t key_size) {
  if (key_size == 16) return EVP_aes_128_gcm();
  if (key_size == 32) return EVP_aes_256_gcm();
  return nullptr;
}

// Starts a context for `key` and `iv` and feeds it the additional data.
CipherContext begin(bool seal, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                    std::span<const uint8_t> aad) {
  const EVP_CIPHER* cipher = cipher_for(key.size());
  if (cipher == nullptr || iv.size() != kGcmIvSize) return nullptr;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return nullptr;
  const auto init = seal ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  // Sets the cipher alone: the IV length has to be set before the IV itself is read, so key and IV
  // follow in a second init.
  if (init(context.get(), cipher, nullptr, nullptr, nullptr) != 1) return nullptr;
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()),
                          nullptr) != 1) {
    return nullptr;
  }
  if (init(context.get(), nullptr, nullptr, key.data(), iv.data()) != 1) return nullptr;
  int ignored = 0;
  const auto update = seal ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  // A null output pointer tells EVP that these bytes are additional data: covered by the tag, but
  // not encrypted.
  if (!aad.empty() &&
      update(context.get(), nullptr, &ignored, aad.data(), static_cast<int>(aad.size())) != 1) {
    return nullptr;
  }
  return context;
}

}  // namespace

std::optional<std::vector<uint8_t>> random_gcm_iv() {
  std::vector<uint8_t> iv(kGcmIvSize);
  if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) return std::nullopt;
  return iv;
}

std::optional<std::vector<uint8_t>> gcm_seal(std::span<const uint8_t> key,
                                             std::span<const uint8_t> iv,
                                             std::span<const uint8_t> aad,
                                             std::span<const uint8_t> plaintext) {
  auto context = begin(true, key, iv, aad);
  if (!context) return std::nullopt;
  // GCM ciphertext is as long as its plaintext, so 100 bytes need 116 here, and an empty message
  // gives just the tag.
  std::vector<uint8_t> out(plaintext.size() + kGcmTagSize);
  int written = 0;
  if (!plaintext.empty() && EVP_EncryptUpdate(context.get(), out.data(), &written, plaintext.data(),
                                              static_cast<int>(plaintext.size())) != 1) {
    return std::nullopt;
  }
  int tail = 0;
  // Has to run before the tag is read, because it completes the tag.
  if (EVP_EncryptFinal_ex(context.get(), out.data() + written, &tail) != 1) return std::nullopt;
  const std::size_t sealed = static_cast<std::size_t>(written + tail);
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                          out.data() + sealed) != 1) {
    return std::nullopt;
  }
  out.resize(sealed + kGcmTagSize);
  return out;
}

std::optional<std::vector<uint8_t>> gcm_open(std::span<const uint8_t> key,
                                             std::span<const uint8_t> iv,
                                             std::span<const uint8_t> aad,
                                             std::span<const uint8_t> sealed) {
  // Keeps the subtraction below from wrapping around; exactly 16 bytes is a valid, empty message.
  if (sealed.size() < kGcmTagSize) return std::nullopt;
  auto context = begin(false, key, iv, aad);
  if (!context) return std::nullopt;
  const std::size_t body = sealed.size() - kGcmTagSize;
  std::vector<uint8_t> out(body);
  int written = 0;
  if (body > 0 && EVP_DecryptUpdate(context.get(), out.data(), &written, sealed.data(),
                                    static_cast<int>(body)) != 1) {
    return std::nullopt;
  }
  // Copied because the control call takes a non-const pointer and `sealed` is read-only.
  std::vector<uint8_t> tag(sealed.begin() + static_cast<std::ptrdiff_t>(body), sealed.end());
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                          tag.data()) != 1) {
    return std::nullopt;
  }
  int tail = 0;
  // The tag is compared here; until this succeeds the bytes in `out` are unverified, so a mismatch
  // drops them.
  if (EVP_DecryptFinal_ex(context.get(), out.data() + written, &tail) != 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

}  // namespace brenthal::crypto
