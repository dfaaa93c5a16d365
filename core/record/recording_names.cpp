/*
 * Builds the path for a new recording from the room and a local time, then numbers it while
 * existing files claim the name; nothing is created here.
 */
#include "core/record/recording_names.h"

#include <string>
#include <system_error>

#include "core/record/recording_output.h"

namespace orvix_core::record {

std::filesystem::path new_recording_path(const std::filesystem::path& folder,
                                         std::string_view room, std::time_t when,
                                         std::string_view extension) {
  // localtime_r need not read the time zone settings itself, so tzset runs first.
  std::tm local{};
  ::tzset();
  ::localtime_r(&when, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M", &local);
  const std::string base = (room.empty() ? std::string("Call") : file_name_part(room)) + " " + stamp;
  // Both kinds are checked whatever extension is asked for; a lookup error counts as free.
  auto taken = [&](const std::string& name) {
    std::error_code error;
    for (const char* kind : {".m4a", ".mp4"}) {
      const std::filesystem::path path = folder / (name + kind);
      if (std::filesystem::exists(path, error) ||
          std::filesystem::exists(writing_name(path), error)) {
        return true;
      }
    }
    return false;
  };
  std::string name = base;
  // Each number is added to the base, not to the last try, so names do not grow into "(2) (3)".
  for (int n = 2; taken(name) && n < 1000; ++n) name = base + " (" + std::to_string(n) + ")";
  return folder / (name + std::string(extension));
}

}  // namespace orvix_core::record
