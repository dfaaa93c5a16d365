// The keys of end-to-end encryption: each participant's key ring, a key per index. The room
// client fills it; frame and data-packet cryptors read it by participant identity and index.
// Only AES keys of 16 or 32 bytes are taken. Thread-safe: cryptors read it on media threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace brenthal::crypto {

class FrameKeyProvider {
 public:
  static constexpr uint32_t kMaxKeyIndex = 255;  // the index travels as one byte

  // False (and nothing kept) for a key of another size or an index above kMaxKeyIndex.
  bool set_key(const std::string& participant_id, uint32_t key_index, std::span<const uint8_t> key);
  void remove_participant(const std::string& participant_id);
  [[nodiscard]] std::optional<std::vector<uint8_t>> key(const std::string& participant_id,
                                                        uint32_t key_index) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, uint32_t>, std::vector<uint8_t>> keys_;  // guarded by mutex_
};

}  // namespace brenthal::crypto
