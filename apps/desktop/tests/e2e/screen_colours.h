// What a person's screen shows inside an element of one of the program's windows, read back from
// their X server.
#pragma once

#include <cstdint>
#include <set>

#include "apps/desktop/tests/e2e/layout_file.h"
#include "apps/desktop/tests/e2e/person.h"

namespace desktop_test {

// The distinct colours at `samples` points spread evenly down the middle column of `area`
// (window coordinates), each masked with `mask` (0xF0F0F0 keeps the top four bits of each
// channel) so that codec and scaling noise does not make a colour of its own. Empty when the
// window is not on the screen.
[[nodiscard]] std::set<std::uint32_t> colours_down(Person& person, const LaidOutWindow& window,
                                                   const LaidOutRect& area, int samples,
                                                   std::uint32_t mask);

}  // namespace desktop_test
