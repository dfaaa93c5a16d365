// Builds actions from their names ("text_input::Backspace"), for key bindings written as text.
//
// Usage: `registry.add<text_input::Backspace>();` then `registry.build("text_input::Backspace")`.
// Main thread only; owned by whoever loads bindings (the App keeps one).
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kit/input/action.h"
#include "platform/kit/foundation/error.h"

namespace kit {

class ActionRegistry {
 public:
  template <class A>
  void add() {
    builders_[std::string(A::kName)] = [] { return std::make_unique<A>(); };
  }
  // A new action of that name. Unit actions take no argument: a JSON argument is ignored.
  [[nodiscard]] std::expected<std::unique_ptr<ActionBase>, Error> build(
      std::string_view name, std::string_view json_argument = {}) const;
  [[nodiscard]] bool contains(std::string_view name) const {
    return builders_.contains(std::string(name));
  }

 private:
  std::map<std::string, std::function<std::unique_ptr<ActionBase>()>, std::less<>> builders_;
};

}  // namespace kit
