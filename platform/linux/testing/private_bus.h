// A D-Bus bus of a test's own, with nothing to activate: only what the test starts itself is on
// it. Started by the constructor (dbus-daemon, in a folder of its own); stopped, and its folder
// removed, when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace orvix_linux::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The bus's address ("unix:path=..."), or empty when it did not start.
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
};

}  // namespace orvix_linux::testing
