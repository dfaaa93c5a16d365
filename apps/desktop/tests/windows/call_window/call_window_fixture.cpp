/*
 * Builds a connected fake call in the constructor, and a window on it only when a test calls
 * open(). State is changed through the update helpers, which notify and then run the fake executor
 * until idle, so a following frame() lays out the new state. Clicks go through the fake window
 * host at the position of the laid-out element, and their effects are read from the engine's log,
 * the call or the list of opened places. The free functions search a laid-out tree.
 */
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"

#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "platform/kit/testing/offscreen_app.h"

namespace orvix_desktop::call_window::testing {

// The comma expression makes sure the offscreen Qt application exists before the asset source is
// built and the App is constructed.
CallWindowTest::CallWindowTest()
    : app({.executor = executor,
           .window_system = &system,
           .assets = (kit::testing::ensure_offscreen_app(), ui::EmbeddedAssets{}.source())}),
      host(std::make_shared<call::testing::FakeCallHost>(executor)) {
  auto [started, fake] = call::testing::start_fake_call(app, executor, host, {.connected = true});
  call = started;
  engine = fake;
}

// A test that never opened a window has no handle to close. Running until idle lets work left by
// the closing finish while the app and the call still exist.
CallWindowTest::~CallWindowTest() {
  if (handle_) app.close_window(handle_->id());
  executor.run_until_idle();
}

// Hooks only note what was asked for, except copying, which stamps the call with the fake time. A
// second open() moves the handle to the new window and leaves the earlier one open.
void CallWindowTest::open(kit::Size size, double scale) {
  call_window::CallWindowHooks hooks{{
      .room_link = [](const call::Call& c) { return c.web + "/?room=" + c.room; },
      .copy_link =
          [](kit::App& a, const kit::Entity<call::Call>& c) {
            a.update(c, [&](call::Call& cc, kit::Context<call::Call>& cx) {
              cc.link_copied_at = a.executor().now();
              cx.notify();
            });
          },
      .open_settings = [this](kit::App&) { opened.push_back("settings"); },
      .open_room_access = [this](kit::App&,
                                 std::string room) { opened.push_back("access " + room); },
      .show_home = [this](kit::App&) { opened.push_back("home"); },
      .leave_held_call = [this](kit::App&) { opened.push_back("leave held"); },
      .data_usage_text = [](kit::App&, const call::Call&) { return std::string("1 MB"); },
  }};
  auto handle =
      app.open_window<call_window::Regular>({.size = size}, [&](kit::Window&, kit::App& a) {
        return a.insert(call_window::Regular{.call = *call, .hooks = std::move(hooks)});
      });
  ASSERT_TRUE(handle.has_value());
  handle_ = *handle;
  // The scale is set on the host after the window exists, so a refresh is needed to draw with it.
  host_window().scale_factor = scale;
  window().refresh();
}

// Pending work runs first, so the layout includes it. Take a new reference after a change rather
// than keeping the old one.
kit::Element& CallWindowTest::frame() {
  executor.run_until_idle();
  window().prepare_frame();
  return *window().root_element();
}

// Lays out a new frame before looking, so the position is current. A missing id fails the test and
// returns without clicking.
void CallWindowTest::click(const kit::ElementId& id) {
  const kit::Element* target = frame().find(id);
  ASSERT_NE(target, nullptr) << id.name;
  host_window().click(target->bounds().center());
  executor.run_until_idle();
}

void CallWindowTest::update_view(const std::function<void(call_window::Regular&)>& fn) {
  (void)app.update_window(
      *handle_, [&](call_window::Regular& v, kit::Window&, kit::Context<call_window::Regular>& cx) {
        fn(v);
        cx.notify();
      });
  executor.run_until_idle();
}

kit::Entity<call::Member> CallWindowTest::add_member(std::string identity, std::string name) {
  auto member = call::create_member(app, std::move(identity), std::move(name));
  update_call([&](call::Call& c, auto&) { c.members.push_back(member); });
  return member;
}

void CallWindowTest::update_member(const kit::Entity<call::Member>& member,
                                   const std::function<void(call::Member&)>& fn) {
  app.update(member, [&](call::Member& m, kit::Context<call::Member>& cx) {
    fn(m);
    cx.notify();
  });
  executor.run_until_idle();
}

// The frame is in the sink before the member gets it, so the first drawing already has a picture.
// Track names count up from TR_1, shared with screens.
std::shared_ptr<video::VideoSink> CallWindowTest::give_camera(
    const kit::Entity<call::Member>& member, const livekit::VideoFrame& frame) {
  auto sink = std::make_shared<video::VideoSink>(video::VideoSinkOptions{.label = "camera"});
  sink->paint_video_frames(frame);
  const std::string track = "TR_" + std::to_string(next_track_++);
  update_member(member, [&](call::Member& m) {
    m.camera = call::VideoView{.identity = m.identity, .track = track, .sink = sink};
  });
  return sink;
}

// A null frame leaves the sink without a picture.
kit::Entity<call::Screen> CallWindowTest::add_screen(std::string identity, std::string name,
                                                     const livekit::VideoFrame* frame) {
  auto sink = std::make_shared<video::VideoSink>(video::VideoSinkOptions{.label = "screen"});
  if (frame) sink->paint_video_frames(*frame);
  const std::string track = "TR_" + std::to_string(next_track_++);
  auto screen = app.insert(
      call::Screen{.identity = identity,
                   .track = track,
                   .name = std::move(name),
                   .view = call::VideoView{.identity = identity, .track = track, .sink = sink}});
  update_call([&](call::Call& c, auto&) { c.screens.push_back(screen); });
  return screen;
}

// Builds and renders the tooltip's view without hovering, then takes the text of its first child.
std::string CallWindowTest::tooltip_of(const kit::Element& element) {
  const auto* interactivity = element.interactivity();
  if (!interactivity || !interactivity->tooltip) return {};
  const kit::AnyView view = interactivity->tooltip(window(), app);
  const kit::Element label = view.render(window(), app);
  return label.child_elements().empty() ? std::string() : label.child_elements()[0].text();
}

// Compares whole texts: "Ann" does not match "Ann Lee".
bool has_text(const kit::Element& root, std::string_view text) {
  for (const auto& t : texts_of(root)) {
    if (t == text) return true;
  }
  return false;
}

bool uses_icon(const kit::Element& root, ui::Icon icon) {
  if (root.kind() == kit::Element::Kind::Svg && root.asset_path() == ui::icon_path(icon)) {
    return true;
  }
  for (const auto& child : root.child_elements()) {
    if (uses_icon(child, icon)) return true;
  }
  return false;
}

// Counts the root too; a canvas here means a picture is drawn.
std::size_t count_canvases(const kit::Element& root) {
  std::size_t n = root.kind() == kit::Element::Kind::Canvas ? 1 : 0;
  for (const auto& child : root.child_elements()) n += count_canvases(child);
  return n;
}

}  // namespace orvix_desktop::call_window::testing
