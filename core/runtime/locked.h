// Locked<T>: a view of fields that some mutex guards, handed out together with the lock on it,
// so that the view is used only while the lock is held.
//
//   Locked<CameraSlot> held = lock_slot();   // the lock is taken
//   held.slot.running.reset();               // ... the fields are read and changed
//                                            // the lock is let go with `held`
#pragma once

#include <mutex>

namespace orvix_core::runtime {

template <class T>
struct Locked {
  std::unique_lock<std::mutex> lock;
  T slot;  // valid while `lock` is held
};

}  // namespace orvix_core::runtime
