// ScopeExit: runs a function when it goes out of scope. In a coroutine it also runs when the
// frame is destroyed without being resumed (its runtime shut down), which a catch block does not.
#pragma once

#include <utility>

namespace orvix_core::runtime {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() {
    if (armed_) f_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  void release() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

}  // namespace orvix_core::runtime
