// An in-memory clipboard for tests.
#pragma once

#include "platform/kit/window_system/clipboard.h"

namespace kit::testing {

class FakeClipboard : public Clipboard {
 public:
  std::optional<std::string> read_text() override { return text; }
  bool write_text(const std::string& t) override {
    if (refuse_writes) return false;
    text = t;
    return true;
  }
  std::optional<std::string> text;
  bool refuse_writes = false;  // as when another program keeps the clipboard
};

}  // namespace kit::testing
