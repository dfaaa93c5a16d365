// Screen capture through the ScreenCast portal. The Wayland cases run inside the headless
// desktop of scripts/wayland-session (sway, PipeWire, xdg-desktop-portal with its wlroots
// backend) and skip elsewhere; scripts/run-tests runs them there.

#include "brenthal/src/screen/desktop_capturer_portal.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/testing/wayland_desktop_entry.h"

extern char** environ;

namespace brenthal {
namespace {

using namespace std::chrono_literals;

TEST(PortalSession, IsAWaylandSessionWithAWaylandDisplay) {
  struct Row {
    const char* type;
    const char* display;
    bool portal;
  };
  for (const Row& row :
       {Row{"wayland", "wayland-0", true}, Row{"wayland", "/run/user/1000/wayland-1", true},
        Row{"wayland", "", false},  // XWayland without a compositor socket
        Row{"x11", "wayland-0", false}, Row{"", "wayland-0", false}, Row{"tty", "", false}}) {
    EXPECT_EQ(is_portal_session(row.type, row.display), row.portal)
        << row.type << " / " << row.display;
  }
}

// The desktop of scripts/wayland-session: its output size and background colour.
struct WaylandDesktop {
  int width = 0;
  int height = 0;
  uint32_t background = 0;  // 0xRRGGBB
  std::string chooser_log;
};

std::optional<WaylandDesktop> wayland_desktop() {
  if (!std::getenv("ORVIX_WAYLAND_SESSION")) return std::nullopt;
  WaylandDesktop desktop;
  if (std::sscanf(std::getenv("ORVIX_WAYLAND_OUTPUT"), "%dx%d", &desktop.width, &desktop.height) !=
      2) {
    return std::nullopt;
  }
  desktop.background =
      std::stoul(std::string(std::getenv("ORVIX_WAYLAND_BACKGROUND")).substr(1), nullptr, 16);
  desktop.chooser_log = std::getenv("ORVIX_WAYLAND_CHOOSER_LOG");
  return desktop;
}

// How many times the desktop asked which output to share.
int times_asked(const WaylandDesktop& desktop) {
  std::ifstream in(desktop.chooser_log);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

struct Capture {
  int frames = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
  uint32_t corner = 0;  // the pixel at (100, 100), 0xRRGGBB
  bool permanent = false;
};

// Drives `capturer` at 30 captures a second until it has given `frames` frames, failed for good,
// or `limit` has passed.
Capture drive(DesktopCapturer& capturer, int frames, std::chrono::milliseconds limit) {
  Capture seen;
  capturer.start_capture([&](CaptureResult result, const DesktopFrameView* frame) {
    if (result == CaptureResult::Permanent) seen.permanent = true;
    if (result != CaptureResult::Success) return;
    ++seen.frames;
    seen.width = frame->width;
    seen.height = frame->height;
    seen.stride = frame->stride;
    const uint8_t* p = frame->data + 100 * frame->stride + 100 * 4;
    seen.corner = p[2] << 16 | p[1] << 8 | p[0];
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (seen.frames < frames && !seen.permanent && std::chrono::steady_clock::now() < deadline) {
    capturer.capture_frame();
    std::this_thread::sleep_for(33ms);
  }
  return seen;
}

// Each case runs on the session's desktop, whatever X server the program keeps for the rest.
class WaylandCapture : public ::testing::Test {
 private:
  orvix_linux::testing::WaylandDesktopEntry entry_;
};

TEST_F(WaylandCapture, DeliversTheOutputAtItsSizeWithTheDesktopsBackground) {
  const auto desktop = wayland_desktop();
  if (!desktop) GTEST_SKIP() << "not in the Wayland test session";
  ASSERT_TRUE(portal_capture_session());
  auto capturer = new_desktop_capturer(DesktopSourceType::Screen, true);
  ASSERT_TRUE(capturer);
  EXPECT_TRUE(capturer->through_portal());
  const auto sources = capturer->get_source_list();
  ASSERT_EQ(sources.size(), 1u);  // one pseudo-source: the desktop's dialog chooses
  ASSERT_TRUE(capturer->select_source(sources.front().id));

  const Capture seen = drive(*capturer, 5, 10s);
  EXPECT_FALSE(seen.permanent);
  EXPECT_EQ(capturer->portal_answer(), PortalAnswer::Granted);
  ASSERT_EQ(seen.frames, 5);
  EXPECT_EQ(seen.width, desktop->width);
  EXPECT_EQ(seen.height, desktop->height);
  EXPECT_GE(seen.stride, desktop->width * 4);
  EXPECT_EQ(seen.corner, desktop->background);
}

// Runs a sway command through sway's own socket beside the Wayland display's.
bool sway(std::vector<std::string> command) {
  const std::string folder = std::filesystem::path(std::getenv("WAYLAND_DISPLAY")).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (!name.starts_with("sway-ipc.")) continue;
    const std::string socket = entry.path().string();
    std::vector<const char*> argv = {"swaymsg", "-q", "-s", socket.c_str()};
    for (const auto& word : command) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "swaymsg", nullptr, nullptr, const_cast<char**>(argv.data()),
                     environ) != 0) {
      return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return false;
}

bool set_output_size(int width, int height) {
  return sway({"output", "HEADLESS-1", "resolution",
               std::to_string(width) + "x" + std::to_string(height)});
}

TEST_F(WaylandCapture, TheFramesFollowTheOutputWhenItsSizeChanges) {
  const auto desktop = wayland_desktop();
  if (!desktop) GTEST_SKIP() << "not in the Wayland test session";
  auto capturer = new_portal_capturer({});
  ASSERT_TRUE(capturer);
  int width = 0;
  int height = 0;
  uint32_t corner = 0;
  capturer->start_capture([&](CaptureResult result, const DesktopFrameView* frame) {
    if (result != CaptureResult::Success) return;
    width = frame->width;
    height = frame->height;
    const uint8_t* p = frame->data + 100 * frame->stride + 100 * 4;
    corner = p[2] << 16 | p[1] << 8 | p[0];
  });
  // Captures at 30 a second until the frames have this width, for up to 10 s.
  const auto capture_until = [&](int wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (width != wanted && std::chrono::steady_clock::now() < deadline) {
      capturer->capture_frame();
      std::this_thread::sleep_for(33ms);
    }
    return width == wanted;
  };
  ASSERT_TRUE(capture_until(desktop->width));
  ASSERT_TRUE(set_output_size(1024, 768));
  struct Restore {
    int width, height;
    ~Restore() { EXPECT_TRUE(set_output_size(width, height)); }
  } restore{desktop->width, desktop->height};
  EXPECT_TRUE(capture_until(1024)) << "still " << width << "x" << height;
  EXPECT_EQ(height, 768);
  EXPECT_EQ(corner, desktop->background);
}

TEST_F(WaylandCapture, ARestoreTokenStartsTheSameCaptureWithoutAskingAndAStaleOneAsks) {
  const auto desktop = wayland_desktop();
  if (!desktop) GTEST_SKIP() << "not in the Wayland test session";
  const int before = times_asked(*desktop);
  std::string token;
  {
    auto first = new_portal_capturer({});
    ASSERT_TRUE(first);
    EXPECT_EQ(drive(*first, 1, 10s).frames, 1);
    token = first->restore_token();
  }
  ASSERT_FALSE(token.empty()) << "the portal gave no restore token";
  EXPECT_EQ(times_asked(*desktop), before + 1);

  std::string next;
  {
    auto again = new_portal_capturer({.restore_token = token});
    const Capture seen = drive(*again, 1, 10s);
    EXPECT_EQ(seen.frames, 1);
    EXPECT_EQ(seen.width, desktop->width);
    next = again->restore_token();
  }
  EXPECT_EQ(times_asked(*desktop), before + 1) << "asked again despite the token";
  EXPECT_FALSE(next.empty());  // the restored capture gives the token for the next one

  {
    // A token the portal does not know (revoked, or from another desktop): it asks.
    auto stale = new_portal_capturer({.restore_token = "5b1a7c54-0d3e-4f8e-9a61-2f0c3d9e8b17"});
    EXPECT_EQ(drive(*stale, 1, 10s).frames, 1);
    EXPECT_EQ(stale->portal_answer(), PortalAnswer::Granted);
  }
  EXPECT_EQ(times_asked(*desktop), before + 2);
}

// How many captures asked the desktop's backend for this cursor mode (1 hidden, 2 drawn in), as
// its log says. The headless desktop has no pointer to draw, so the request is what can be seen.
int cursor_requests(int mode) {
  std::ifstream in(std::string(std::getenv("ORVIX_WAYLAND_LOGS")) + "/portal-wlr.log");
  const std::string option = "option cursor_mode:" + std::to_string(mode);
  int seen = 0;
  for (std::string line; std::getline(in, line);) seen += line.ends_with(option);
  return seen;
}

TEST_F(WaylandCapture, ThePointerIsAskedForDrawnIntoThePictureOnlyWhenShown) {
  const auto desktop = wayland_desktop();
  if (!desktop) GTEST_SKIP() << "not in the Wayland test session";
  for (const bool shown : {true, false}) {
    const int mode = shown ? 2 : 1;
    const int before = cursor_requests(mode);
    auto capturer = new_portal_capturer({.show_cursor = shown});
    EXPECT_EQ(drive(*capturer, 1, 10s).frames, 1);
    EXPECT_EQ(cursor_requests(mode), before + 1) << "shown: " << shown;
  }
}

TEST_F(WaylandCapture, AStoppedPortalBackendFailsTheCaptureForGoodWithinTwoSeconds) {
  const auto desktop = wayland_desktop();
  if (!desktop) GTEST_SKIP() << "not in the Wayland test session";
  ASSERT_EQ(std::system(std::getenv("ORVIX_WAYLAND_STOP_BACKEND")), 0);
  struct Restart {
    ~Restart() { EXPECT_EQ(std::system(std::getenv("ORVIX_WAYLAND_START_BACKEND")), 0); }
  } restart;

  auto capturer = new_portal_capturer({});
  ASSERT_TRUE(capturer);
  const auto start = std::chrono::steady_clock::now();
  const Capture seen = drive(*capturer, 1, 5s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(seen.permanent);
  EXPECT_EQ(seen.frames, 0);
  EXPECT_EQ(capturer->portal_answer(), PortalAnswer::Failed);
  EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace brenthal
