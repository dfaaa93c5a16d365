#include "core/record/recording_names.h"

#include <string>
#include <system_error>

#include "core/record/recording_output.h"

namespace orvix_core::record {

std::filesystem::path new_recording_path(const std::filesystem::path& folder,
                                         std::string_view room, std::time_t when) {
  std::tm local{};
  ::tzset();
  ::localtime_r(&when, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M", &local);
  const std::string base = (room.empty() ? std::string("Call") : file_name_part(room)) + " " + stamp;
  auto taken = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) ||
           std::filesystem::exists(writing_name(path), error);
  };
  std::filesystem::path path = folder / (base + ".m4a");
  for (int n = 2; taken(path) && n < 1000; ++n) {
    path = folder / (base + " (" + std::to_string(n) + ").m4a");
  }
  return path;
}

}  // namespace orvix_core::record
