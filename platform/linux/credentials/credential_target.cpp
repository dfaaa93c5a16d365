/*
 * Builds store names by hex-encoding each variable part and joining the parts to a fixed prefix.
 * Hex digits never include '/', so a slash inside an origin or a folder path cannot be taken for a
 * separator.
 */
#include "platform/linux/credentials/credential_target.h"

#include "platform/linux/credentials/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace orvix_linux::credentials {

std::string hex_encode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative, and its shift would index before
    // kDigits. As unsigned it gives 12 and 3, so "c3".
    const auto byte = static_cast<std::uint8_t>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

std::string data_dir_override() {
  const char* value = std::getenv("ORVIX_DATA_DIR");
  if (value == nullptr) value = std::getenv("YANTCALL_DATA_DIR");
  if (value == nullptr) return {};
  return utf8_lossy(value);
}

namespace {

// `prefix`, then each part hex-encoded, all joined by '/'.
std::string joined_target(std::string_view prefix, std::initializer_list<std::string_view> parts) {
  std::string target(prefix);
  for (std::string_view part : parts) {
    // Added for an empty part too, so later parts keep their place: "a", "" and "b" give
    // prefix/61//62.
    target += '/';
    target += hex_encode(part);
  }
  return target;
}

}  // namespace

std::string session_target_for_origin(std::string_view canonical_origin,
                                      std::string_view data_dir_override) {
  return joined_target(kSessionTargetPrefix, {canonical_origin, data_dir_override});
}

std::string llm_target_for_address(std::string_view provider_id, std::string_view address,
                                   std::string_view data_dir_override) {
  // The override goes before the address, unlike in the parameters; another order would no longer
  // find keys already stored.
  return joined_target(kLlmTargetPrefix, {provider_id, data_dir_override, address});
}

}  // namespace orvix_linux::credentials
