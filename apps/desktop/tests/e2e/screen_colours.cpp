/*
 * Takes one picture of the screen and reads the samples from it, so they all show the same moment.
 */
#include "apps/desktop/tests/e2e/screen_colours.h"

namespace desktop_test {

std::set<std::uint32_t> colours_down(Person& person, const LaidOutWindow& window,
                                     const LaidOutRect& area, int samples, std::uint32_t mask) {
  std::set<std::uint32_t> colours;
  const ScreenPixels screen = person.x().grab_screen();
  const auto top = person.x().to_screen(window.native, area.x + area.width / 2, area.y);
  if (!top || screen.pixels.empty()) return colours;
  if (top->first < 0 || top->first >= screen.width) return colours;
  for (int i = 0; i < samples; ++i) {
    // The middle of each of `samples` equal bands: a height of 100 with 5 samples gives offsets
    // 10, 30, 50, 70 and 90.
    const int y = top->second + static_cast<int>(area.height * (2 * i + 1) / (2 * samples));
    if (y < 0 || y >= screen.height) continue;
    colours.insert(screen.at(top->first, y) & mask);
  }
  return colours;
}

}  // namespace desktop_test
