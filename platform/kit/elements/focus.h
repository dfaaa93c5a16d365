// Focus handles: an identity an element tracks so that the window can give it the keyboard focus.
//
// Usage: a view keeps `kit::FocusHandle focus_ = kit::FocusHandle::create();`, its element calls
// `.track_focus(focus_)`, and `window.focus(focus_)` moves the focus there; a mouse press on it
// does too (the deepest such element under the pointer, unless a listener stops the press
// before it). The focused path is
// the chain of elements from the root to the element tracking the focused handle.
#pragma once

#include <cstdint>

namespace kit {

using FocusId = std::uint64_t;

class FocusHandle {
 public:
  [[nodiscard]] static FocusHandle create();
  [[nodiscard]] FocusId id() const { return id_; }
  friend bool operator==(const FocusHandle&, const FocusHandle&) = default;

 private:
  explicit FocusHandle(FocusId id) : id_(id) {}
  FocusId id_;
};

}  // namespace kit
