// The settings window of the real program, opened from home with a click, shows its content on
// the X server as soon as it is mapped: its pixels, read back from the person's screen, are the
// window's own background with the tabs' labels on it, never a black rectangle that only a
// resize would fill.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "apps/desktop/tests/e2e/devserver_run.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The settings window's background, and the grey the chosen tab's label has at least.
constexpr std::uint32_t kBackground = 0x141519;
constexpr int kLight = 0xC0;

// What part of a rectangle of a window is which, read from the person's screen.
struct Pixels {
  int total = 0;
  int black = 0;       // 0x000000: nothing was drawn there
  int background = 0;  // the window's background
  int light = 0;       // text
};

Pixels pixels_in(Person& person, const LaidOutWindow& window, const LaidOutRect& area) {
  Pixels out;
  const ScreenPixels screen = person.x().grab_screen();
  const auto origin = person.x().to_screen(window.native, area.x, area.y);
  if (!origin || screen.pixels.empty()) return out;
  for (int y = origin->second; y < origin->second + static_cast<int>(area.height); y += 2) {
    for (int x = origin->first; x < origin->first + static_cast<int>(area.width); x += 2) {
      if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) continue;
      const std::uint32_t p = screen.at(x, y) & 0xFFFFFF;
      ++out.total;
      out.black += p == 0;
      out.background += p == kBackground;
      out.light +=
          ((p >> 16) & 0xFF) >= kLight && ((p >> 8) & 0xFF) >= kLight && (p & 0xFF) >= kLight;
    }
  }
  return out;
}

class SettingsFirstFrame : public DevserverRun {
 protected:
  SettingsFirstFrame() : DevserverRun("orvix-settings-frame") {}
};

TEST_F(SettingsFirstFrame, IsDrawnWhenItOpensWithoutAResize) {
  Person alice("alice", folder_);
  ASSERT_EQ(alice.problem(), "");
  ASSERT_EQ(sign_in(alice, *devserver_, "alice@example.com", "Alice Adams"), "");
  ASSERT_TRUE(alice.click(kHome, "settings", 15s)) << "home shows no settings button";
  const auto window = alice.wait_for(kSettings, "settings-body", 15s);
  ASSERT_TRUE(window) << "the settings window did not open";
  const LaidOutElement* body = window->find("settings-body");
  const LaidOutElement* tab = window->find("tab-transcription");  // the page it opens on
  ASSERT_TRUE(body && tab);

  // A frame takes a few milliseconds here; a window left black stays so for good.
  Pixels page, label;
  for (const auto until = Clock::now() + 3s; Clock::now() < until;
       std::this_thread::sleep_for(100ms)) {
    page = pixels_in(alice, *window, body->bounds);
    label = pixels_in(alice, *window, tab->bounds);
    if (page.total > 0 && page.black == 0 && page.background > page.total / 2 && label.light > 0)
      break;
  }
  ASSERT_GT(page.total, 0) << "the window is not on the screen";
  EXPECT_EQ(page.black, 0) << "of " << page.total << " pixels of the page";
  EXPECT_GT(page.background, page.total / 2) << "of " << page.total << " pixels of the page";
  EXPECT_GT(label.light, 0) << "the Transcription tab's label is not drawn";
  if (HasFailure()) (void)alice.screenshot(folder_ / "settings.png");
  alice.stop();
}

}  // namespace
}  // namespace desktop_test
