/*
 * Finds the open room-access windows and drives one as a user would, reading its texts and
 * clicking its controls. Each query looks the window up by its id and prepares a new frame, so it
 * sees the state at that moment, and a found element should be used before the next query. A press
 * goes through the fake window host as a click at a position.
 */
#include "apps/desktop/tests/windows/rooms/room_access_support.h"

#include <algorithm>

#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::rooms::testing {

std::vector<kit::WindowHandle<RoomAccess>> room_access_windows(kit::App& app) {
  std::vector<kit::WindowHandle<RoomAccess>> out;
  for (const auto& handle : app.windows()) {
    if (handle.is<RoomAccess>()) out.emplace_back(handle.id());
  }
  return out;
}

RoomAccessDriver::RoomAccessDriver(kit::App& app, kit::testing::FakeWindowSystem& windows,
                                   kit::WindowHandle<RoomAccess> window)
    : app_(app), windows_(windows), window_(window) {}

// The window must still be open, with a RoomAccess as its root: neither lookup is checked before
// it is dereferenced.
kit::Entity<RoomAccess> RoomAccessDriver::entity() {
  kit::Window* w = app_.window(window_.id());
  return *w->root().entity.downcast<RoomAccess>();
}

const RoomAccess& RoomAccessDriver::view() { return app_.read(entity()); }

kit::testing::FakeWindowHost& RoomAccessDriver::host() {
  kit::Window* w = app_.window(window_.id());
  // A host belongs to the window when its delegate is that very object, so addresses are compared.
  for (auto* host : windows_.hosts()) {
    if (&host->delegate == w) return *host;
  }
  std::abort();
}

kit::Element& RoomAccessDriver::tree() {
  kit::Window* w = app_.window(window_.id());
  // A window lower than 1600 is enlarged before layout, giving controls far down the page room
  // inside it.
  if (w->viewport_size().height < 1600) host().resize({540, 1600});
  w->prepare_frame();
  return *w->root_element();
}

const kit::Element* RoomAccessDriver::find(const kit::ElementId& id) { return tree().find(id); }

std::vector<std::string> RoomAccessDriver::texts(const kit::ElementId& id) {
  std::vector<std::string> out;
  const kit::Element* root = find(id);
  if (root == nullptr) return out;
  // The callback returns false even on a match, so the search goes on and gathers the other texts
  // too.
  orvix_desktop::testing::find_element(*root, [&](const kit::Element& e) {
    if (e.kind() == kit::Element::Kind::Text) out.push_back(e.text());
    return false;
  });
  return out;
}

// Matches one whole text element, so part of a sentence is not found.
bool RoomAccessDriver::shows(const std::string& text) {
  const auto all = texts();
  return std::ranges::find(all, text) != all.end();
}

std::string RoomAccessDriver::label(const kit::ElementId& id) {
  const auto all = texts(id);
  return all.empty() ? std::string() : all.back();
}

float RoomAccessDriver::opacity(const kit::ElementId& id) {
  const kit::Element* e = find(id);
  // -1 marks a missing element, apart from 0 for a transparent one.
  return e == nullptr ? -1 : e->style().opacity;
}

// True means the click was delivered, not that the control acted on it; a request it starts still
// has to be waited for.
bool RoomAccessDriver::press(const kit::ElementId& id) {
  const kit::Element* target = find(id);
  if (target == nullptr) return false;
  const kit::Rect r = target->bounds();
  host().click({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
  app_.flush_effects();
  return true;
}

}  // namespace orvix_desktop::rooms::testing
