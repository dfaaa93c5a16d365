/*
 * Finds the part of the window to repaint by comparing hashes of what was painted. record_paint()
 * walks the frame's nodes from parents to children, chaining each signature onto its parent's, and
 * notes where the element's ink can land. damage_between() looks up the signatures of two records
 * in each other and gathers the ink of those that don't match, while relatch_live() compares only
 * live content ids against an existing record. Both collect their rectangles in a DamageRects,
 * which snaps them to the pixel grid and limits how many there are.
 */
#include "platform/kit/paint/damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include "platform/kit/paint/painted_style.h"

namespace kit {
namespace {

// Antialiased edges and rounded glyph positions reach a little past the rectangles they are
// computed from (as paint.cpp allows for).
constexpr float kInkMargin = 2;
// Past this many separate rectangles the damage is their bounding box: a region of many pieces
// costs more to clip to than the pixels it spares.
constexpr int kMostRectangles = 24;

// A running hash in which each value is mixed into the result of those before it, so the order of
// the add() calls counts as much as the values.
class Signature {
 public:
  explicit Signature(std::uint64_t seed) : h_(seed) {}
  void add(std::uint64_t v) {
    // splitmix64's finaliser over the running value.
    std::uint64_t z = (h_ ^ v) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    h_ = z ^ (z >> 31);
  }
  // The bits are hashed rather than the number, so the smallest change of value counts.
  void add(float v) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
  void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
  void add(bool v) { add(static_cast<std::uint64_t>(v ? 1 : 0)); }
  // std::hash may give other values in another run of the program, so signatures compare only
  // within one.
  void add(const std::string& s) { add(static_cast<std::uint64_t>(std::hash<std::string>{}(s))); }
  void add(const Color& c) { add(static_cast<std::uint64_t>(c.to_argb32())); }
  void add(const Rect& r) {
    add(r.origin.x);
    add(r.origin.y);
    add(r.size.width);
    add(r.size.height);
  }
  [[nodiscard]] std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_;
};

Rect inflate(const Rect& r, float by) {
  return rect(r.left() - by, r.top() - by, r.size.width + 2 * by, r.size.height + 2 * by);
}

// A missing `a` is not an empty rectangle at the origin: uniting with one would stretch the result
// to the window's corner.
Rect unite(const std::optional<Rect>& a, const Rect& b) {
  if (!a) return b;
  const float l = std::min(a->left(), b.left()), t = std::min(a->top(), b.top());
  return rect(l, t, std::max(a->right(), b.right()) - l, std::max(a->bottom(), b.bottom()) - t);
}

// What a node hands down to its children. `children` counts those recorded so far and gives each
// its place among its siblings.
struct Inherited {
  std::uint64_t signature = 0;
  float opacity = 1;
  std::optional<Color> text_override;
  int children = 0;
};

// The smallest step of logical pixels that is a whole number of device pixels at `scale`.
std::optional<int> pixel_grid(double scale) {
  // A scale of 1.25 gives 4 (5 device pixels) and 1.5 gives 2 (3 device pixels); 1.1 would need
  // 10, beyond the last step tried, so it has no grid.
  for (int step = 1; step <= 8; ++step) {
    const double device = step * scale;
    if (std::fabs(device - std::round(device)) < 1e-6) return step;
  }
  return std::nullopt;
}

// Rectangles of ink gathered into a region on whole device pixels (see damage_between()).
class DamageRects {
 public:
  DamageRects(double scale, Size viewport)
      : window_(0, 0, static_cast<int>(std::ceil(viewport.width)),
                static_cast<int>(std::ceil(viewport.height))),
        grid_(pixel_grid(scale)) {}

  // False when the scale has no grid of whole device pixels: the region is then the window.
  [[nodiscard]] bool on_grid() const { return grid_.has_value(); }
  [[nodiscard]] bool any() const { return !rects_.empty(); }

  void add(const Rect& ink) {
    if (ink.size.width <= 0 || ink.size.height <= 0) return;
    // Without a grid a step of 1 still lets any() tell whether ink landed in the window.
    const float step = static_cast<float>(grid_.value_or(1));
    // Edges round outwards to multiples of the step: with a step of 4, ink from 5.5 to 9 becomes 4
    // to 12.
    const int l = static_cast<int>(std::floor(ink.left() / step) * step);
    const int t = static_cast<int>(std::floor(ink.top() / step) * step);
    const int r = static_cast<int>(std::ceil(ink.right() / step) * step);
    const int b = static_cast<int>(std::ceil(ink.bottom() / step) * step);
    // QRect's corners are both inside it, hence the -1: 4 to 12 is stored as 4 to 11, 8 wide.
    const QRect aligned = QRect(QPoint(l, t), QPoint(r - 1, b - 1)) & window_;
    if (!aligned.isEmpty()) rects_.push_back(aligned);
  }

  [[nodiscard]] QRegion region() const {
    if (!grid_) return QRegion(window_);
    // The count is checked before the region is built, to spare that work, and again after, since
    // QRegion splits overlapping rectangles into more pieces than were added.
    if (static_cast<int>(rects_.size()) > kMostRectangles) {
      QRect bounding;
      for (const auto& r : rects_) bounding |= r;
      return QRegion(bounding);
    }
    QRegion region;
    for (const auto& r : rects_) region += r;
    if (region.rectCount() > kMostRectangles) return QRegion(region.boundingRect());
    return region;
  }

 private:
  const QRect window_;
  const std::optional<int> grid_;
  std::vector<QRect> rects_;
};

}  // namespace

void record_paint(const Frame& frame, TextSystem& text,
                  const std::unordered_set<std::string>& hovered_groups, PaintRecord& into,
                  std::uint64_t salt) {
  // Sized up front and indexed like the nodes, so the `parent` reference taken below stays valid
  // while entries are filled in.
  std::vector<Inherited> inherited(frame.nodes.size());
  Inherited root{.signature = salt};
  into.elements.reserve(into.elements.size() + frame.nodes.size());
  for (std::size_t i = 0; i < frame.nodes.size(); ++i) {
    const FrameNode& node = frame.nodes[i];
    const Element& e = *node.element;
    // This relies on a parent coming before its children in the frame's nodes, as build_frame()
    // lays them out. `root` stands in for the parent of the topmost node and brings in the salt.
    Inherited& parent = node.parent < 0 ? root : inherited[static_cast<std::size_t>(node.parent)];
    const Style& s = e.style();

    const PaintedStyle painted = painted_style(e, parent.text_override, hovered_groups);
    const auto& background = painted.background;
    const float shown_opacity = parent.opacity * std::max(0.f, painted.opacity);
    const Color text_color = painted.text_override.value_or(e.layout.text.color);

    // Starting from the parent's signature passes a change down: a new background on a panel gives
    // everything inside it a new signature too, so it is all damaged.
    Signature sig(parent.signature);
    // The place tells identical siblings apart. Inserting a child in front of three others
    // renumbers those three, which damages them and their descendants even where they did not
    // move.
    sig.add(parent.children++);
    sig.add(static_cast<int>(e.kind()));
    sig.add(e.bounds());
    sig.add(e.layout.content);
    sig.add(shown_opacity);
    // Overflow decides how the children are clipped, and their signatures build on this one, so a
    // change here repaints them as well.
    sig.add(static_cast<int>(s.overflow_x));
    sig.add(static_cast<int>(s.overflow_y));
    // A transparent plain colour counts as no background, as in fill_background(), so going from
    // one to the other leaves the signature alone.
    const bool fills =
        background && (!background->color.transparent() || background->gradient.has_value());
    if (fills) {
      sig.add(background->color);
      if (const auto& g = background->gradient) {
        sig.add(g->angle);
        sig.add(g->from);
        sig.add(g->from_stop);
        sig.add(g->to);
        sig.add(g->to_stop);
      }
    }
    sig.add(s.radii.top_left);
    sig.add(s.radii.top_right);
    sig.add(s.radii.bottom_right);
    sig.add(s.radii.bottom_left);
    const auto& bw = s.border_widths;
    const bool bordered = painted.bordered(s);
    if (bordered) {
      sig.add(bw.top);
      sig.add(bw.right);
      sig.add(bw.bottom);
      sig.add(bw.left);
      sig.add(painted.border_color);
      sig.add(s.border_dashed);
    }
    for (const auto& shadow : s.shadows) {
      sig.add(shadow.offset.x);
      sig.add(shadow.offset.y);
      sig.add(shadow.blur);
      sig.add(shadow.spread);
      sig.add(shadow.color);
    }

    std::optional<Rect> ink;
    if (fills || bordered || !s.shadows.empty()) {
      float reach = kInkMargin;
      for (const auto& shadow : s.shadows) {
        // The reach matches the outermost ring paint_shadow() draws. An offset of (0, 4), no
        // spread and a blur of 12 give 4 + 6 + 2 = 12 on every side.
        reach = std::max(reach, std::max(std::fabs(shadow.offset.x), std::fabs(shadow.offset.y)) +
                                    std::max(0.f, shadow.spread + shadow.blur / 2) + kInkMargin);
      }
      ink = inflate(e.bounds(), reach);
    }
    bool always = false;
    std::optional<std::uint64_t> live;
    switch (e.kind()) {
      case Element::Kind::Text: {
        const TextStyle& t = e.layout.text;
        sig.add(e.text());
        sig.add(t.family);
        sig.add(t.size);
        sig.add(t.weight);
        sig.add(t.italic);
        sig.add(t.underline);
        sig.add(static_cast<int>(t.line_height.kind));
        sig.add(t.line_height.value);
        sig.add(static_cast<int>(t.white_space));
        sig.add(static_cast<int>(t.overflow));
        sig.add(static_cast<int>(t.align));
        // The colour actually drawn, which a text override from this element or an ancestor may
        // have replaced, and not the one in the laid-out style.
        sig.add(text_color);
        // Each line is drawn from 2 px left of where it starts, 4 px wider than its advance.
        const Rect& box = e.layout.content;
        const float line_height = t.line_height_px();
        float y = box.origin.y;
        // These are the same lines at the same width as paint_text() draws, so text running out of
        // its box is still covered by the ink.
        for (const auto& line : text.lines(e.text(), t, box.size.width)) {
          float x = box.origin.x;
          if (t.align == TextAlign::Center) x += (box.size.width - line.width) / 2;
          if (t.align == TextAlign::Right) x += box.size.width - line.width;
          ink = unite(ink, inflate(rect(x - 2, y, line.width + 4, line_height), kInkMargin));
          y += line_height;
        }
        break;
      }
      case Element::Kind::Svg:
        sig.add(e.asset_path());
        sig.add(e.tinted());
        // An untinted icon is drawn without the text colour, so a change of that colour need not
        // damage it.
        if (e.tinted()) sig.add(text_color);
        ink = unite(ink, inflate(e.layout.content, kInkMargin));
        break;
      case Element::Kind::Image:
        // Qt changes the key when the image is modified, which saves hashing its pixels. Equal
        // pixels in separately made images still count as a change.
        sig.add(static_cast<std::uint64_t>(e.image().cacheKey()));
        ink = unite(ink, inflate(e.layout.content, kInkMargin));
        break;
      case Element::Kind::Canvas:
        // Live content goes before a paint key, and only a canvas with neither is marked as always
        // repainted.
        if (LiveContent* content = e.live_content()) {
          live = content->latch();
        } else if (const auto& key = e.paint_key()) {
          sig.add(*key);
        } else {
          always = true;
        }
        ink = unite(ink, inflate(e.bounds(), kInkMargin));
        break;
      case Element::Kind::Div:
      case Element::Kind::List:
        break;
    }

    // Stored for elements that paint nothing as well, since their children still chain onto it.
    inherited[i] = Inherited{
        .signature = sig.value(), .opacity = shown_opacity, .text_override = painted.text_override};
    // Both branches append one entry, which keeps entries and nodes at the same index when `into`
    // starts empty; relatch_live() depends on that.
    if (ink && shown_opacity > 0) {
      into.elements.push_back(
          {.signature = sig.value(), .ink = *ink, .always = always, .live = live});
    } else {
      // Paints nothing of its own, but its coming and going still counts for the order of the
      // elements painted after it.
      into.elements.push_back({.signature = sig.value(), .ink = {}, .always = false});
    }
  }
}

QRegion damage_between(const PaintRecord& before, const PaintRecord& after, double scale,
                       Size viewport) {
  DamageRects damage(scale, viewport);
  if (!damage.on_grid()) return damage.region();

  // Each signature with the content id its live canvas latched (none for other elements).
  std::unordered_map<std::uint64_t, std::optional<std::uint64_t>> was, is;
  was.reserve(before.elements.size());
  is.reserve(after.elements.size());
  for (const auto& e : before.elements) was.emplace(e.signature, e.live);
  for (const auto& e : after.elements) is.emplace(e.signature, e.live);

  // Two passes are needed because a moved box has two signatures: going from y 10 to y 30, this
  // one damages the new place and the next one the old place, where what lay beneath must show
  // again.
  for (const auto& e : after.elements) {
    const auto it = was.find(e.signature);
    if (e.always || it == was.end() || it->second != e.live) damage.add(e.ink);
  }
  for (const auto& e : before.elements) {
    const auto it = is.find(e.signature);
    if (e.always || it == is.end() || it->second != e.live) damage.add(e.ink);
  }
  return damage.region();
}

QRegion relatch_live(const Frame& frame, std::span<const std::size_t> live_nodes,
                     PaintRecord& painted, double scale, Size viewport) {
  DamageRects damage(scale, viewport);
  for (const std::size_t node : live_nodes) {
    // Each index in `live_nodes` must be a node with live content, as the pointer is used
    // unchecked.
    LiveContent* content = frame.nodes[node].element->live_content();
    PaintedElement& e = painted.elements[node];
    const std::uint64_t id = content->latch();
    if (e.live != id) damage.add(e.ink);
    // Keeping the id makes the next call compare with what this one reported, so the caller has to
    // repaint the region it gets.
    e.live = id;
  }
  for (const auto& e : painted.elements) {
    if (e.always) damage.add(e.ink);
  }
  // Without a grid region() is the whole window even if nothing was added, so any() is asked first
  // to leave an unchanged frame alone.
  if (!damage.on_grid()) return damage.any() ? damage.region() : QRegion();
  return damage.region();
}

}  // namespace kit
