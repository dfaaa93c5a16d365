// What a frame paints, element by element, so that the next frame repaints only what changed.
//
//   PaintRecord now = record_paint(frame, text_system, hovered_groups);
//   QRegion changed = damage_between(before, now, scale, viewport);  // repaint inside it only
//
// Each painted element is kept as a signature of everything that decides its pixels (kind, box,
// background, border, shadows, its opacity and its ancestors', text and text style, icon, image,
// its parent's signature and its place among its siblings) and the rectangle its own paint can
// reach. An element whose signature is new, or gone, damages its rectangle; a canvas paints what
// its callback reads at paint time, so it is damaged every frame, unless it has a content key,
// which then stands for its pixels in the signature. A live canvas's signature leaves its content
// out: the id its content latched is kept beside it, and a new id damages its rectangle, which
// relatch_live() finds without recording the frame again. The signature follows what
// paint.cpp draws: a new paint-relevant property there belongs here too.
#pragma once

#include <QRegion>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/kit/foundation/geometry.h"
#include "platform/kit/paint/paint.h"
#include "platform/kit/text/text_system.h"

namespace kit {

struct PaintedElement {
  std::uint64_t signature = 0;
  Rect ink;             // where the element's own paint can land, in window coordinates
  bool always = false;  // a canvas: repainted every frame
  std::optional<std::uint64_t> live;  // a live canvas: the id of the content it latched
};

struct PaintRecord {
  std::vector<PaintedElement> elements;
};

// One entry per node of `frame`, in its order, appended to `into`; live canvases latch their
// content. `salt` tells apart trees painted over one another in one frame (the tooltip over the view).
void record_paint(const Frame& frame, TextSystem& text,
                  const std::unordered_set<std::string>& hovered_groups, PaintRecord& into,
                  std::uint64_t salt = 0);

// The part of a `viewport`-sized window whose pixels differ between the two records, in logical
// pixels on whole device pixels at `scale`. The whole window when the scale has no such grid
// (then a partial repaint could leave seams).
[[nodiscard]] QRegion damage_between(const PaintRecord& before, const PaintRecord& after,
                                     double scale, Size viewport);

// For a frame whose record is `painted` (recorded from it, one entry per node and nothing
// else): latches the content of its live canvases, the nodes at `live_nodes`, and gives the part
// whose pixels differ since, as damage_between() would: the canvases whose content id changed,
// and the canvases repainted every frame. Keeps the new ids in `painted`.
[[nodiscard]] QRegion relatch_live(const Frame& frame, std::span<const std::size_t> live_nodes,
                                   PaintRecord& painted, double scale, Size viewport);

}  // namespace kit
