// The values shared by the end-to-end encryption pieces: media type, algorithm and the state a
// frame cryptor reports.
#pragma once

#include <cstdint>

namespace brenthal::crypto {

enum class CryptorMediaType { Audio, Video };
// Only AES-GCM is carried out here; a cryptor with another algorithm fails every frame.
enum class CryptorAlgorithm : uint32_t { AesGcm = 0, AesCbc = 1 };

// Reported to observers as their number.
enum class FrameCryptionState : int {
  New = 0,
  Ok = 1,
  EncryptionFailed = 2,
  DecryptionFailed = 3,
  MissingKey = 4,
  KeyRatcheted = 5,
  InternalError = 6,
};

}  // namespace brenthal::crypto
