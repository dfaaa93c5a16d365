// What the person chose in the desktop's screen-sharing dialog, remembered as the portal's
// restore token so that the next share (or recording of the screen) of the same choice starts
// without asking again. One per engine, made from the token the desktop keeps in its settings
// (so a later run of the program starts from it too) and shared by the engine's capture threads;
// each new token goes back to the desktop to be kept there.
//
//   ScreenChoice choice(store_token, [&](const std::string& t) { /* keep it */ });
//   std::string token = choice.take();   // capture start: empty when none is kept
//   ...                                  // portal granted: keep the new one
//   choice.keep(capturer->restore_token());
//
// A token is good for one capture: the portal gives a fresh one with each grant, and one that is
// stale or was revoked makes the portal ask again. Thread-safe; the token is never logged.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace orvix_core::screen {

class ScreenChoice {
 public:
  // `token`: one kept from an earlier capture (empty: none); `kept` is called with each new one
  // `keep` takes, on the caller's thread and outside the lock (may be empty).
  explicit ScreenChoice(std::string token = {}, std::function<void(const std::string&)> kept = {});
  ScreenChoice(const ScreenChoice&) = delete;
  ScreenChoice& operator=(const ScreenChoice&) = delete;

  // The kept token, which is no longer kept (it cannot serve twice).
  [[nodiscard]] std::string take();
  // Keeps `token` in place of the one kept; an empty one, or one not of the portal's form,
  // keeps nothing (so does the constructor).
  void keep(std::string token);

 private:
  std::mutex mutex_;
  std::string token_;  // guarded by mutex_
  const std::function<void(const std::string&)> kept_;
};

}  // namespace orvix_core::screen
