// LineImageCache: the images of drawn text lines, kept for the frames that paint them again,
// within a budget of bytes.
//
//   if (const QImage* kept = cache.find(key)) return *kept;
//   return cache.add(std::move(key), std::move(image));
//
// A window that shows a changing text (a call's running time, a counter) draws a new line each
// time it changes; the images are dropped least recently used first once their pixels pass the
// budget, so a long call does not keep every second it has shown. The newest image always stays,
// whatever its size. A reference handed out stays valid until a later add() drops its image.
//
// Main thread only, like the text system that holds it.
#pragma once

#include <QImage>
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace kit {

// What the text system's line images may take in all: a window full of text at twice the
// pixel density needs a few megabytes.
inline constexpr std::size_t kLineImageBudget = 8u << 20;

class LineImageCache {
 public:
  explicit LineImageCache(std::size_t budget = kLineImageBudget) : budget_(budget) {}

  // The image kept under `key`, now the most recently used; null when none is.
  [[nodiscard]] const QImage* find(const std::string& key);
  // Keeps `image` under `key` (not already kept), then drops the least recently used others
  // while the pixels of all exceed the budget.
  const QImage& add(std::string key, QImage image);

  [[nodiscard]] std::size_t bytes() const { return bytes_; }
  [[nodiscard]] std::size_t size() const { return by_key_.size(); }

 private:
  using Entry = std::pair<std::string, QImage>;
  const std::size_t budget_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_key_;
  std::size_t bytes_ = 0;
};

}  // namespace kit
