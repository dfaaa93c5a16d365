// An in-memory clipboard for tests.
#pragma once

#include "platform/kit/clipboard.h"

namespace kit::testing {

class FakeClipboard : public Clipboard {
 public:
  std::optional<std::string> read_text() override { return text; }
  void write_text(const std::string& t) override { text = t; }
  std::optional<std::string> text;
};

}  // namespace kit::testing
