// Placement of the program's frameless windows: client areas on exact pixels, rounded shapes,
// hiding and showing without activation, and riders that keep their offset from a leader window
// whenever the leader moves (also while the user drags it).
//
// Owned by the WindowLayer (window_layer.h), which runs these operations inside main-thread
// tasks. Main thread only. The link list and the shape records are guarded against re-entrant
// use: a location event that arrives while the list is walked moves nothing until the walk ends.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/window/geometry.h"
#include "platform/linux/window/native_windows.h"

namespace orvix_linux::window {

// One placement request.
struct WindowPlacement {
  std::optional<double> radius;    // present: round the window with this radius
  std::optional<NativeId> leader;  // present: the window rides on the leader
  NativeId hwnd = 0;
  double x = 0, y = 0, w = 0, h = 0;  // the client area, logical (bottom-left, y upward)
  bool hidden = false;                // hide the window; the rest is ignored
};

// How position_window keeps a window in place while it changes size.
struct WindowAnchor {
  enum class Kind : std::uint32_t { Centre = 0, TopLeft = 1, Point = 2 };
  Kind kind = Kind::Centre;
  // Point: (from_x, from_y) of the current window and (to_x, to_y) of the resized one, measured
  // from the top-left corner with y downward, end up on the same screen spot.
  float from_x = 0, from_y = 0, to_x = 0, to_y = 0;
};

struct WindowLink {
  NativeId follower = 0;
  NativeId leader = 0;
  std::int32_t dx = 0;  // follower client origin minus leader client origin, pixels
  std::int32_t dy = 0;
  friend bool operator==(const WindowLink&, const WindowLink&) = default;
};

struct RoundedRegion {
  double radius = 0;
  std::int32_t width = -1;  // -1 when setting the shape failed: the next attempt runs again
  std::int32_t height = -1;
  friend bool operator==(const RoundedRegion&, const RoundedRegion&) = default;
};

class WindowPlacer {
 public:
  explicit WindowPlacer(NativeWindows& native) : native_(native) {}
  WindowPlacer(const WindowPlacer&) = delete;

  void apply_window_placements(const std::vector<WindowPlacement>& placements);
  void position_window(NativeId id, float width, float height, double radius, WindowAnchor anchor);
  void set_window_client_bounds(NativeId id, const PixelRect& client);
  void apply_rounded_region(NativeId id, double radius);
  // Installs the location and destroy watches once; a failed one is logged and never retried.
  void watch_window_events();
  void forget_window_links(NativeId id);

  void on_window_location_changed(NativeId id);
  void on_window_destroyed(NativeId id);

  [[nodiscard]] const std::vector<WindowLink>& links() const { return links_; }
  [[nodiscard]] const std::map<NativeId, RoundedRegion>& regions() const { return regions_; }

 private:
  // Marks the link list borrowed for a scope; a second borrow is a programming error.
  class Borrow;
  NativeWindows& native_;
  std::vector<WindowLink> links_;
  std::map<NativeId, RoundedRegion> regions_;
  bool links_borrowed_ = false;
  bool hooks_installed_ = false;
  // The hooks outlive the placer in the window system; they do nothing once it is gone.
  std::shared_ptr<WindowPlacer*> alive_ = std::make_shared<WindowPlacer*>(this);
};

}  // namespace orvix_linux::window
