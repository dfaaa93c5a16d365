// Window handles: a window id, with the type of the root view when it is known.
#pragma once

#include <cstdint>
#include <typeindex>

namespace kit {

using WindowId = std::uint64_t;

// Names a window by its id together with the type of its root view, held as a run-time value here
// and as a template parameter in the typed handle. The handles are plain values with no pointer to
// the window; any() drops the static type and is<V>() tests for it.
class AnyWindowHandle {
 public:
  AnyWindowHandle(WindowId id, std::type_index root_type) : id_(id), root_type_(root_type) {}
  [[nodiscard]] WindowId id() const { return id_; }
  [[nodiscard]] std::type_index root_type() const { return root_type_; }
  template <class V>
  [[nodiscard]] bool is() const {
    return root_type_ == typeid(V);
  }
  // Compares ids only, so equal ids match even with different root types.
  friend bool operator==(const AnyWindowHandle& a, const AnyWindowHandle& b) {
    return a.id_ == b.id_;
  }

 private:
  WindowId id_;
  std::type_index root_type_;
};

template <class V>
class WindowHandle {
 public:
  explicit WindowHandle(WindowId id) : id_(id) {}
  [[nodiscard]] WindowId id() const { return id_; }
  [[nodiscard]] AnyWindowHandle any() const { return AnyWindowHandle(id_, typeid(V)); }
  friend bool operator==(const WindowHandle&, const WindowHandle&) = default;

 private:
  WindowId id_;
};

}  // namespace kit
