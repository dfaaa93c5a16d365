// The kit's error value.
#pragma once

#include <string>

namespace kit {

struct Error {
  enum class Kind { WindowNotFound, WindowSystem, InvalidKeystroke, InvalidContext, UnknownAction };
  Kind kind;
  std::string message;
};

}  // namespace kit
