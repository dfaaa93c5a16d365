// gnome-keyring's secrets on a bus of a test's own (testing::PrivateBus), unlocked with a
// throwaway password and with its files in a folder of its own, for a test that changes the
// keyring's state (locks it), which the keyring a whole test run shares must keep. Nothing on
// the bus starts on demand: the keyring's password prompter is there only if the test puts one
// there. The daemon is stopped and the folder removed when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/testing/private_bus.h"

namespace orvix_linux::testing_support {

class PrivateKeyring {
 public:
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // The bus's address, or empty when the bus or the keyring did not start.
  [[nodiscard]] const std::string& address() const { return address_; }

  // Locks the collection new items go to; false when the keyring did not.
  [[nodiscard]] bool lock_default_collection();

 private:
  orvix_linux::testing::PrivateBus bus_;
  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
};

}  // namespace orvix_linux::testing_support
