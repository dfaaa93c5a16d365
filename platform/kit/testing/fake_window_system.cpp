/*
 * Keeps windows as plain records that a test reads and changes. Each host adds itself to its
 * system's hosts_ when built and erases itself when destroyed, so the system must outlive its
 * hosts. State setters update the record before they call the delegate, and input helpers pass
 * their events straight to it.
 */
#include "platform/kit/testing/fake_window_system.h"

#include <algorithm>

namespace kit::testing {

FakeWindowSystem::FakeWindowSystem() {
  displays_.push_back(Display{1, "fake-1", rect(0, 0, 1920, 1080), 1.0, true});
}

std::unique_ptr<WindowHost> FakeWindowSystem::open_window(const WindowOptions& options,
                                                          WindowHostDelegate& delegate) {
  return std::make_unique<FakeWindowHost>(*this, options, delegate);
}

std::vector<FakeWindowHost*> FakeWindowSystem::hosts() const { return hosts_; }

FakeWindowHost::FakeWindowHost(FakeWindowSystem& s, const WindowOptions& o, WindowHostDelegate& d)
    : system(s), options(o), delegate(d), size(o.size) {
  if (o.origin) {
    origin = *o.origin;
  } else {
    Rect area = s.displays().empty() ? rect(0, 0, 1920, 1080) : s.displays().front().bounds;
    for (const auto& display : s.displays()) {
      // A requested display id wins over the primary one; an id that matches nothing leaves the
      // first display.
      if (o.display ? display.id == *o.display : display.primary) area = display.bounds;
    }
    // Centres the window: 200x100 on a 1920x1080 display at 0,0 starts at 860,490.
    origin = {area.center().x - size.width / 2, area.center().y - size.height / 2};
  }
  system.hosts_.push_back(this);
}

FakeWindowHost::~FakeWindowHost() { std::erase(system.hosts_, this); }

void FakeWindowHost::activate() {
  if (minimized) set_minimized(false);
  set_active(true);
}

void FakeWindowHost::set_fullscreen(bool f) {
  fullscreen = f;
  delegate.host_state_changed();
}

void FakeWindowHost::set_minimized(bool m) {
  minimized = m;
  delegate.host_state_changed();
}

void FakeWindowHost::resize(Size s) {
  size = s;
  delegate.host_resized(s);
}

void FakeWindowHost::set_active(bool a) {
  if (a == active) return;
  if (a) {
    // The others lose activation first, so their delegates hear of it before this one gains it.
    // The nested calls pass false and so do not enter this loop again.
    for (auto* other : system.hosts_) {
      if (other != this) other->set_active(false);
    }
  }
  active = a;
  delegate.host_activation_changed(a);
}

void FakeWindowHost::mouse(MouseEvent::Kind kind, Point p, MouseButton b, Modifiers m) {
  MouseEvent e;
  e.kind = kind;
  e.position = p;
  e.button = b;
  e.modifiers = m;
  delegate.host_mouse(e);
}

void FakeWindowHost::wheel(Point p, Point delta) {
  MouseEvent e;
  e.kind = MouseEvent::Kind::Wheel;
  e.position = p;
  e.wheel_delta = delta;
  delegate.host_mouse(e);
}

void FakeWindowHost::click(Point p, Modifiers m) {
  mouse(MouseEvent::Kind::Move, p, MouseButton::None, m);
  mouse(MouseEvent::Kind::Down, p, MouseButton::Left, m);
  mouse(MouseEvent::Kind::Up, p, MouseButton::Left, m);
}

}  // namespace kit::testing
