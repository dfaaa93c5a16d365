// Driving room-access windows in tests: finding them, reading their laid-out texts and pressing
// their controls through the fake window system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/rooms/room_access.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::rooms::testing {

// The open room-access windows, in the App's order.
[[nodiscard]] std::vector<kit::WindowHandle<RoomAccess>> room_access_windows(kit::App& app);

class RoomAccessDriver {
 public:
  RoomAccessDriver(kit::App& app, kit::testing::FakeWindowSystem& windows,
                   kit::WindowHandle<RoomAccess> window);

  [[nodiscard]] const RoomAccess& view();
  [[nodiscard]] kit::Entity<RoomAccess> entity();
  template <class F>
  void update(F&& fn) {
    app_.update(entity(), [&](RoomAccess& v, kit::Context<RoomAccess>& cx) { fn(v, cx); });
  }
  // A fresh layout of the whole window (made tall enough that nothing needs scrolling).
  kit::Element& tree();
  [[nodiscard]] const kit::Element* find(const kit::ElementId& id);
  // Every text under the element with `id` (the whole window by default), depth first.
  [[nodiscard]] std::vector<std::string> texts(const kit::ElementId& id = "room-access");
  [[nodiscard]] bool shows(const std::string& text);
  // The label of the button with `id`; empty when there is none.
  [[nodiscard]] std::string label(const kit::ElementId& id);
  [[nodiscard]] float opacity(const kit::ElementId& id);
  // Clicks the middle of the element with `id`; false when it is not drawn.
  bool press(const kit::ElementId& id);
  [[nodiscard]] kit::testing::FakeWindowHost& host();
  [[nodiscard]] kit::WindowId id() const { return window_.id(); }

 private:
  kit::App& app_;
  kit::testing::FakeWindowSystem& windows_;
  kit::WindowHandle<RoomAccess> window_;
};

}  // namespace orvix_desktop::rooms::testing
