// The caller's context of one asynchronous bridge operation.
//
// The bridge never looks inside a PeerContext: it keeps it from the call until the operation
// completes and hands it back, exactly once, as the first argument of the completion. An
// operation that never completes (its observer is destroyed first) drops the context.
// Move-only; any thread.

#pragma once

#include <memory>
#include <utility>

namespace brenthal {

class PeerContext {
 public:
  PeerContext() = default;

  template <typename T>
  [[nodiscard]] static PeerContext of(T value) {
    PeerContext context;
    context.holder_ = std::make_unique<Holder<T>>(std::move(value));
    return context;
  }

  // The value when it was made with `of<T>`; null when empty or of another type.
  template <typename T>
  [[nodiscard]] T* get() {
    auto* holder = dynamic_cast<Holder<T>*>(holder_.get());
    return holder ? &holder->value : nullptr;
  }

  [[nodiscard]] bool empty() const { return holder_ == nullptr; }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <typename T>
  struct Holder final : HolderBase {
    explicit Holder(T v) : value(std::move(v)) {}
    T value;
  };

  std::unique_ptr<HolderBase> holder_;
};

}  // namespace brenthal
