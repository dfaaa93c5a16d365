// Actions: named commands that key bindings and menus trigger.
//
// Usage: KIT_ACTION(text_input, Backspace) declares the unit action `text_input::Backspace` with
// the name "text_input::Backspace". Register each with an ActionRegistry (action_registry.h) to
// build it from its name. Elements listen with `.on_action<text_input::Backspace>(...)`.
#pragma once

#include <memory>
#include <string_view>
#include <typeindex>

namespace kit {

struct ActionBase {
  virtual ~ActionBase() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  [[nodiscard]] virtual std::type_index type() const = 0;
  [[nodiscard]] virtual std::unique_ptr<ActionBase> clone() const = 0;
};

template <class A>
struct UnitAction : ActionBase {
  std::string_view name() const override { return A::kName; }
  std::type_index type() const override { return typeid(A); }
  std::unique_ptr<ActionBase> clone() const override { return std::make_unique<A>(); }
};

}  // namespace kit

// Declares a unit action struct `Name` in namespace `ns` named "ns::Name".
#define KIT_ACTION(ns, Name)                                  \
  namespace ns {                                              \
  struct Name : ::kit::UnitAction<Name> {                     \
    static constexpr std::string_view kName = #ns "::" #Name; \
  };                                                          \
  }
