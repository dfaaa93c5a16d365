// Reading the layout dump a program writes when ORVIX_LAYOUT_DUMP names a file: its windows,
// each with the ids of its laid-out elements and their rectangles in window coordinates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

struct LaidOutRect {
  float x = 0, y = 0, width = 0, height = 0;
  [[nodiscard]] bool empty() const { return width < 1 || height < 1; }
};

struct LaidOutElement {
  std::string id;
  std::optional<std::uint64_t> index;
  LaidOutRect bounds;
  LaidOutRect visible;
};

// A text on the frame and the lines it was set in; a line cut short ends in "…".
struct LaidOutText {
  std::string text;
  std::vector<std::string> lines;
  LaidOutRect bounds;
  LaidOutRect visible;
  // Drawn with a line cut short, or with lines outside what its clipping box shows.
  [[nodiscard]] bool cut() const;
};

struct LaidOutWindow {
  std::string view;
  std::string title;
  unsigned long native = 0;
  double scale = 1;
  std::vector<LaidOutElement> elements;
  std::vector<LaidOutText> texts;

  // The front-most element with this id (and index, when given) that is at least partly
  // visible; null when there is none.
  [[nodiscard]] const LaidOutElement* find(const std::string& id,
                                           std::optional<std::uint64_t> index = {}) const;
  [[nodiscard]] bool has(const std::string& id) const { return find(id) != nullptr; }
  // The first visible text that holds `part`; null when there is none.
  [[nodiscard]] const LaidOutText* text_with(const std::string& part) const;
};

// The windows in the file; empty when it is missing or not whole.
[[nodiscard]] std::vector<LaidOutWindow> read_layout(const std::filesystem::path& file);

}  // namespace desktop_test
