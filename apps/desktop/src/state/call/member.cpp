/*
 * Cuts an identity at its first colon, so "ab:cd" gives "ab", as a view into the caller's text.
 */
#include "apps/desktop/src/state/call/member.h"

namespace orvix_desktop::call {

std::string_view principal_of(std::string_view identity) {
  return identity.substr(0, identity.find(':'));
}

}  // namespace orvix_desktop::call
