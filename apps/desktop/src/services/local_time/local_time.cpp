#include "apps/desktop/src/services/local_time/local_time.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace orvix_desktop::local_time {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int64_t local_offset_at(std::int64_t t) {
  const std::time_t when = static_cast<std::time_t>(t);
  std::tm local{};
  // localtime_r reads the zone once; tzset reads it again (TZ, or /etc/localtime when it
  // changed), so that a zone changed while the program runs is in force at once.
  tzset();
  if (localtime_r(&when, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

std::string clock_text(std::int64_t t) {
  const std::int64_t local = t + local_offset_at(t);
  const std::int64_t s = local - floor_div(local, kSecondsPerDay) * kSecondsPerDay;
  return fmt::format("{:02}:{:02}", s / 3600, (s % 3600) / 60);
}

std::int64_t local_day_number(std::int64_t t) {
  return floor_div(t + local_offset_at(t), kSecondsPerDay);
}

std::int64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : secs;
}

}  // namespace orvix_desktop::local_time
