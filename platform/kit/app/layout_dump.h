// The layout dump for end-to-end tests: when the environment variable ORVIX_LAYOUT_DUMP names a
// file, every window's laid-out element ids and rectangles are written there after each layout,
// so that a test driving the real program through the X server can find a button and press it
// where it stands. Nothing else reads the variable; without it nothing is written.
//
// Owned by the App; main thread only. The whole file is rewritten (through a temporary file and
// a rename, so a reader never sees half of it) when a window's dump changes or a window closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/foundation/geometry.h"
#include "platform/kit/app/window_handle.h"

namespace kit {

class Element;

struct DumpedElement {
  std::string id;
  std::optional<std::uint64_t> index;
  Rect bounds;   // window coordinates, logical pixels
  Rect visible;  // the part not cut away by a clipping ancestor
  friend bool operator==(const DumpedElement&, const DumpedElement&) = default;
};

// A text as laid out: its characters, the lines it was set in (a line cut short ends in the
// ellipsis it was drawn with), and where it stands.
struct DumpedText {
  std::string text;
  std::vector<std::string> lines;
  Rect bounds;
  Rect visible;
  friend bool operator==(const DumpedText&, const DumpedText&) = default;
};

struct DumpedWindow {
  WindowId window = 0;
  std::string view;  // the root view's type, e.g. "orvix_desktop::home::Home"
  std::string title;
  unsigned long native_id = 0;  // the X11 window; its content starts at window coordinate 0,0
  double scale = 1;             // device pixels per logical pixel
  Rect bounds;                  // outer position and size on the desktop, logical pixels
  std::vector<DumpedElement> elements;  // in paint order: a later one is in front
  std::vector<DumpedText> texts;        // the texts on the frame, in paint order
  friend bool operator==(const DumpedWindow&, const DumpedWindow&) = default;
};

// The file's text: {"windows": [{"window", "view", "title", "native", "scale", "bounds",
// "elements": [{"id", "index", "bounds", "visible"}], "texts": [{"text", "lines", "bounds",
// "visible"}]}]}, rectangles as [x, y, width, height].
[[nodiscard]] std::string layout_dump_json(const std::vector<DumpedWindow>& windows);

class LayoutDump {
 public:
  explicit LayoutDump(std::filesystem::path file);
  // A dump into the file ORVIX_LAYOUT_DUMP names; null when it is unset or empty.
  [[nodiscard]] static std::unique_ptr<LayoutDump> from_environment();

  void window_laid_out(DumpedWindow window);
  void window_closed(WindowId id);
  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  void write();

  const std::filesystem::path file_;
  std::map<WindowId, DumpedWindow> windows_;
  bool warned_ = false;
};

}  // namespace kit
