// Local wall-clock time of the history pages: clock texts ("09:05"), local day numbers and
// the current Unix time.
//
// The local offset of a moment is the one in force at that moment (a call made in summer keeps
// its summer time when read in winter), read from the system's time-zone rules at each use and
// never cached, so a change of zone shows at the next render. Pure apart from reading the
// system clock and the zone; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace orvix_desktop::local_time {

// Seconds added to the Unix time `t` to get local wall-clock time at `t`; 0 (times read as
// UTC) when the system cannot tell.
[[nodiscard]] std::int64_t local_offset_at(std::int64_t t);

// "{:02}:{:02}" of the local hours and minutes of `t` (24-hour clock).
[[nodiscard]] std::string clock_text(std::int64_t t);

// Local day of `t`: whole days since 1970-01-01 in local time, rounded towards minus infinity.
[[nodiscard]] std::int64_t local_day_number(std::int64_t t);

// The system time in whole Unix seconds; 0 for a clock set before 1970.
[[nodiscard]] std::int64_t unix_now();

}  // namespace orvix_desktop::local_time
