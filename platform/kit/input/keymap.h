// Key bindings: a keystroke, an action and an optional key context.
//
// A binding with a context applies only while an element on the focused path declared that
// context; among the bindings of one keystroke that apply, the one whose context is deepest on
// the path wins, a binding without context loses to any with one, and of equal depth the one
// bound later wins. Main thread only; the App owns the keymap.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/input/action.h"
#include "platform/kit/input/keystroke.h"

namespace kit {

class KeyBinding {
 public:
  // Parses the keystroke and the context (a plain name such as "TextInput"; empty means none).
  [[nodiscard]] static std::expected<KeyBinding, Error> create(std::string_view keystroke,
                                                               std::unique_ptr<ActionBase> action,
                                                               std::string_view context = {});
  template <class A>
  [[nodiscard]] static std::expected<KeyBinding, Error> create(std::string_view keystroke,
                                                               std::string_view context = {}) {
    return create(keystroke, std::make_unique<A>(), context);
  }

  [[nodiscard]] const Keystroke& keystroke() const { return keystroke_; }
  [[nodiscard]] const ActionBase& action() const { return *action_; }
  [[nodiscard]] const std::optional<std::string>& context() const { return context_; }

 private:
  KeyBinding(Keystroke k, std::unique_ptr<ActionBase> a, std::optional<std::string> c)
      : keystroke_(std::move(k)), action_(std::move(a)), context_(std::move(c)) {}
  Keystroke keystroke_;
  std::unique_ptr<ActionBase> action_;
  std::optional<std::string> context_;
};

class Keymap {
 public:
  // Adds a batch of bindings after the ones already bound.
  void bind(std::vector<KeyBinding> bindings);
  // The action bound to `keystroke` under `contexts` (root first); null when none applies.
  [[nodiscard]] const ActionBase* resolve(const Keystroke& keystroke,
                                          const std::vector<std::string>& contexts) const;
  [[nodiscard]] const std::vector<KeyBinding>& bindings() const { return bindings_; }

 private:
  std::vector<KeyBinding> bindings_;
};

}  // namespace kit
