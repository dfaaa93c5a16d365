// A call window on the fake window system: a Call on a fake engine and host, its Regular view in
// an offscreen window drawn from the program's assets, and helpers to add people, screens and
// video frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/ui/icon.h"
#include "apps/desktop/src/windows/call_window/regular.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "apps/desktop/tests/support/video_frames.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/livekit/track.h"

namespace orvix_desktop::call_window::testing {

using orvix_desktop::testing::colour_bars;
using orvix_desktop::testing::solid_frame;

class CallWindowTest : public ::testing::Test {
 protected:
  CallWindowTest();
  ~CallWindowTest() override;

  // Opens the call window at `size` (logical pixels) and `scale`.
  void open(kit::Size size = {1040, 640}, double scale = 1.0);
  // The laid-out tree of a fresh frame.
  kit::Element& frame();
  QImage paint() { return window().render_to_image(); }
  kit::Window& window() { return *app.window(handle_->id()); }
  kit::testing::FakeWindowHost& host_window() { return *system.hosts().back(); }
  // Clicks the centre of the element with `id` in the last frame.
  void click(const kit::ElementId& id);

  template <class F>
  void update_call(F&& fn) {
    app.update(*call, [&](call::Call& c, kit::Context<call::Call>& cx) {
      fn(c, cx);
      cx.notify();
    });
    executor.run_until_idle();
  }
  void update_view(const std::function<void(call_window::Regular&)>& fn);
  const call::Call& read() { return app.read(*call); }

  kit::Entity<call::Member> add_member(std::string identity, std::string name);
  void update_member(const kit::Entity<call::Member>& member,
                     const std::function<void(call::Member&)>& fn);
  // Gives the member a remote camera whose sink holds `frame`.
  std::shared_ptr<video::VideoSink> give_camera(const kit::Entity<call::Member>& member,
                                                const livekit::VideoFrame& frame);
  kit::Entity<call::Screen> add_screen(std::string identity, std::string name,
                                       const livekit::VideoFrame* frame);

  // Text of the element's tooltip; empty without one.
  std::string tooltip_of(const kit::Element& element);

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::App app;
  std::shared_ptr<call::testing::FakeCallHost> host;
  call::testing::FakeCallEngine* engine = nullptr;
  std::optional<kit::Entity<call::Call>> call;
  std::vector<std::string> opened;  // what the hooks were asked to open

 private:
  std::optional<kit::WindowHandle<call_window::Regular>> handle_;
  int next_track_ = 1;
};

using orvix_desktop::testing::texts_of;
bool has_text(const kit::Element& root, std::string_view text);
// Whether the tree draws `icon` anywhere.
bool uses_icon(const kit::Element& root, ui::Icon icon);
// Elements whose style has this border width on all sides.
std::size_t count_canvases(const kit::Element& root);

}  // namespace orvix_desktop::call_window::testing
