/*
 * Stores AES keys in one locked map, ordered by participant and index.
 */
#include "brenthal/src/crypto/frame_key_provider.h"

namespace brenthal::crypto {

bool FrameKeyProvider::set_key(const std::string& participant_id, uint32_t key_index,
                               std::span<const uint8_t> key) {
  if ((key.size() != 16 && key.size() != 32) || key_index > kMaxKeyIndex) return false;
  std::lock_guard lock(mutex_);
  // A key already held at this index is replaced.
  keys_[{participant_id, key_index}].assign(key.begin(), key.end());
  return true;
}

void FrameKeyProvider::remove_participant(const std::string& participant_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(keys_, [&](const auto& entry) { return entry.first.first == participant_id; });
}

std::optional<std::vector<uint8_t>> FrameKeyProvider::key(const std::string& participant_id,
                                                          uint32_t key_index) const {
  std::lock_guard lock(mutex_);
  const auto it = keys_.find({participant_id, key_index});
  if (it == keys_.end()) return std::nullopt;
  // Returned as a copy, so a frame in progress keeps its key bytes while set_key or
  // remove_participant changes the map.
  return it->second;
}

}  // namespace brenthal::crypto
