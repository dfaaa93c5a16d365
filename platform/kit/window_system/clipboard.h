// The plain-text clipboard.
//
// Usage: reach it through `app.clipboard()` (may be null when the program runs without one).
// QtClipboard is the system clipboard; testing::FakeClipboard keeps the text in memory.
// Main thread only.
#pragma once

#include <optional>
#include <string>

namespace kit {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text (UTF-8); nothing when it holds no text.
  [[nodiscard]] virtual std::optional<std::string> read_text() = 0;
  // Puts `text` on the clipboard; false when the clipboard did not take it.
  virtual bool write_text(const std::string& text) = 0;
};

class QtClipboard : public Clipboard {
 public:
  std::optional<std::string> read_text() override;
  bool write_text(const std::string& text) override;
};

}  // namespace kit
