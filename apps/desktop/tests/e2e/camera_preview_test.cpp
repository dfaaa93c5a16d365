// The camera preview on the settings window's Call page of the real program, on its own X
// server with the synthetic camera: the page shows the camera's colour bands, read back from
// the person's screen, while its capture thread runs; another page or closing the window ends
// the capture.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

#include "apps/desktop/tests/e2e/devserver_run.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/screen_colours.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether the program runs a thread named "camera" (the capture's).
bool capturing(pid_t pid) {
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "camera") return true;
  }
  return false;
}

bool capturing_becomes(Person& person, bool wanted, std::chrono::milliseconds limit) {
  for (const auto until = Clock::now() + limit; Clock::now() < until;
       std::this_thread::sleep_for(50ms)) {
    if (capturing(person.program_pid()) == wanted) return true;
  }
  return false;
}

class CameraPreviewOnX : public DevserverRun {
 protected:
  CameraPreviewOnX() : DevserverRun("orvix-camera-preview") {}
};

TEST_F(CameraPreviewOnX, ShowsTheCameraWhileTheCallPageShowsAndStopsItAfter) {
  Person alice("alice", folder_, {"ORVIX_FAKE_CAMERA=1"});
  ASSERT_EQ(alice.problem(), "");
  ASSERT_EQ(sign_in(alice, *devserver_, "alice@example.com", "Alice Adams"), "");
  EXPECT_FALSE(capturing(alice.program_pid())) << "the camera runs before anything asked for it";
  ASSERT_TRUE(alice.click(kHome, "settings", 15s)) << "home shows no settings button";
  ASSERT_TRUE(alice.click(kSettings, "tab-call", 15s)) << "no Call page";
  auto window = alice.wait_for(kSettings, "camera-preview-picture", 20s);
  ASSERT_TRUE(window) << "the Call page shows no camera picture";
  EXPECT_TRUE(capturing(alice.program_pid()));

  // The synthetic camera's picture: colour bands down the picture, not one flat colour.
  const LaidOutElement* picture = window->find("camera-preview-picture");
  ASSERT_TRUE(picture);
  std::set<std::uint32_t> colours;
  for (const auto until = Clock::now() + 5s; Clock::now() < until && colours.size() < 4;
       std::this_thread::sleep_for(100ms)) {
    colours = colours_down(alice, *window, picture->bounds, 32, 0xE0E0E0);
  }
  EXPECT_GE(colours.size(), 4u) << "the preview does not show the camera's bands";
  (void)alice.screenshot(folder_ / "preview.png");

  // Another page ends the capture; the Call page again starts it again.
  ASSERT_TRUE(alice.click(kSettings, "tab-summaries", 10s));
  EXPECT_TRUE(capturing_becomes(alice, false, 5s)) << "the camera still runs on another page";
  EXPECT_TRUE(alice.wait_until_gone(kSettings, "camera-preview", 5s));
  ASSERT_TRUE(alice.click(kSettings, "tab-call", 10s));
  EXPECT_TRUE(alice.wait_for(kSettings, "camera-preview-picture", 20s));
  EXPECT_TRUE(capturing_becomes(alice, true, 5s));

  // Closing the window (Escape) ends it too.
  alice.keys().key("Escape");
  EXPECT_TRUE(alice.wait_until_gone(kSettings, "", 10s)) << "Escape did not close the window";
  EXPECT_TRUE(capturing_becomes(alice, false, 5s)) << "the camera runs on after the window closed";
  alice.stop();
}

}  // namespace
}  // namespace desktop_test
