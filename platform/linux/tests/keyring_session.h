// Whether this test process runs inside the private D-Bus session with an unlocked
// gnome-keyring that scripts/run-tests starts. Tests that write to a real keyring run
// only there, so they never touch a developer's own keyring.
#pragma once

#include <cstdlib>
#include <string>

namespace orvix_linux::testing_support {

inline bool in_test_keyring_session() {
  const char* keyring = std::getenv("ORVIX_TEST_KEYRING");
  return keyring != nullptr && std::string(keyring) == "1" &&
         std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

inline constexpr const char* kNoKeyringMessage =
    "no test keyring: run through scripts/run-tests, which starts gnome-keyring in a "
    "private D-Bus session";

}  // namespace orvix_linux::testing_support
