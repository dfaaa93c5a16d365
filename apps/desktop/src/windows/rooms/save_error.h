// A failed room-settings save: the sentence to show, and the HTTP status when the service
// answered with an error (0 otherwise), so that a refused session can be told apart.
#pragma once

#include <cstdint>
#include <string>

namespace orvix_desktop::rooms {

struct SaveError {
  std::string text;
  std::uint16_t status = 0;
};

}  // namespace orvix_desktop::rooms
