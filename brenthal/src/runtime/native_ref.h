// One counted reference to a libwebrtc object, kept out of sight of the bridge's users.
//
// Public bridge headers forward-declare the libwebrtc types they hold and keep them in a
// NativeRef, so that users of the bridge never see rtc::scoped_refptr nor include libwebrtc's
// headers. The referenced type must be complete wherever a NativeRef is created, copied or
// destroyed: only bridge .cpp files do that (owners declare their destructors out of line).

#pragma once

#include <utility>

namespace brenthal {

template <typename T>
class NativeRef {
 public:
  NativeRef() = default;
  // Takes a new reference to `ptr` (which may be null).
  explicit NativeRef(T* ptr) : ptr_(ptr) {
    if (ptr_) ptr_->AddRef();
  }
  NativeRef(const NativeRef& other) : NativeRef(other.ptr_) {}
  NativeRef(NativeRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  NativeRef& operator=(NativeRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~NativeRef() { reset(); }

  void reset() {
    if (auto* old = std::exchange(ptr_, nullptr)) old->Release();
  }
  [[nodiscard]] T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace brenthal
