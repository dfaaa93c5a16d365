// Painting a laid-out element tree with QPainter, and the frame's hit-test order.
#pragma once

#include <QPainterPath>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/kit/elements/element.h"
#include "platform/kit/paint/svg_cache.h"
#include "platform/kit/text/text_system.h"

class QPainter;

namespace kit {

// One element of the frame, in paint order (back to front).
struct FrameNode {
  Element* element;
  int parent;               // index of the parent node, -1 for the root
  Rect visible;             // bounds cut by every clipping ancestor
  std::uint64_t global_id;  // id path; 0 when neither it nor an ancestor has an id
};

struct Frame {
  std::vector<FrameNode> nodes;

  // The front-most interactive node containing `p`; -1 when none.
  [[nodiscard]] int hit(Point p) const;
  // Indices from the root to `node`.
  [[nodiscard]] std::vector<int> path_to(int node) const;
};

// Builds the paint order: children after their parent, by z-index, stable.
[[nodiscard]] Frame build_frame(Element& root);

struct PaintResources {
  TextSystem& text;
  SvgCache& svg;
  std::unordered_set<std::string> hovered_groups;
};

void paint_tree(QPainter& painter, Element& root, PaintResources& resources);

[[nodiscard]] QPainterPath rounded_path(const Rect& r, const Corners& corners);

}  // namespace kit
