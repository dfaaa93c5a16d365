// What the person chose in the desktop's screen-sharing dialog, remembered as the portal's
// restore token so that the next share (or recording of the screen) of the same choice starts
// without asking again. One per process, shared by the calls' capture threads.
//
//   std::string token = screen_choice().take();   // capture start: empty when none is kept
//   ...                                           // portal granted: keep the new one
//   screen_choice().keep(capturer->restore_token());
//
// A token is good for one capture: the portal gives a fresh one with each grant, and one that is
// stale or was revoked makes the portal ask again. Thread-safe; the token is never logged.
#pragma once

#include <mutex>
#include <string>

namespace orvix_core::screen {

class ScreenChoice {
 public:
  // The kept token, which is no longer kept (it cannot serve twice).
  [[nodiscard]] std::string take();
  // Keeps `token` in place of the one kept; an empty one keeps nothing.
  void keep(std::string token);

 private:
  std::mutex mutex_;
  std::string token_;  // guarded by mutex_
};

[[nodiscard]] ScreenChoice& screen_choice();

}  // namespace orvix_core::screen
