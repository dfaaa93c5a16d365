// Test helper: runs a test in a given time zone (a POSIX TZ rule, so no zone database is
// needed) and puts the process's zone back afterwards. It only sets TZ: the program reads the
// zone again at every use.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace orvix_desktop::home::testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* rule) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", rule, 1);
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Zones of the tests: no daylight time, two with daylight rules, a half-hour one.
inline constexpr const char* kUtc = "UTC0";
inline constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
inline constexpr const char* kKolkata = "IST-5:30";

}  // namespace orvix_desktop::home::testing
