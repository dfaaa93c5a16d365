/*
 * Pairs a list in order of use with a map of iterators into it; splice moves a node without
 * invalidating its iterator, so find() needs no map update.
 */
#include "platform/kit/text/line_image_cache.h"

namespace kit {

const QImage* LineImageCache::find(const std::string& key) {
  const auto it = by_key_.find(key);
  if (it == by_key_.end()) return nullptr;
  order_.splice(order_.begin(), order_, it->second);
  return &it->second->second;
}

const QImage& LineImageCache::add(std::string key, QImage image) {
  bytes_ += static_cast<std::size_t>(image.sizeInBytes());
  order_.emplace_front(std::move(key), std::move(image));
  by_key_[order_.front().first] = order_.begin();
  while (bytes_ > budget_ && order_.size() > 1) {
    bytes_ -= static_cast<std::size_t>(order_.back().second.sizeInBytes());
    // The map entry goes first, as its key is read from the node.
    by_key_.erase(order_.back().first);
    order_.pop_back();
  }
  return order_.front().second;
}

}  // namespace kit
