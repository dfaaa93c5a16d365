#include "platform/kit/paint/paint.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/kit/paint/painted_style.h"
#include "platform/kit/layout/scroll.h"

namespace kit {
namespace {

QColor qcolor(const Color& c) { return QColor::fromRgba(c.to_argb32()); }
QRectF qrect(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

bool z_before(const Element& a, const Element& b) { return a.style().z_index < b.style().z_index; }

// Calls fn on each child of `e` in paint order: by z-index, stable. Children whose order already
// holds (nearly always: no z-index at all) are visited without sorting.
template <class Fn>
void for_each_in_z_order(Element& e, Fn&& fn) {
  auto& children = e.child_elements();
  if (std::is_sorted(children.begin(), children.end(), z_before)) {
    for (auto& c : children) fn(c);
    return;
  }
  std::vector<Element*> sorted;
  sorted.reserve(children.size());
  for (auto& c : children) sorted.push_back(&c);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](Element* a, Element* b) { return z_before(*a, *b); });
  for (Element* c : sorted) fn(*c);
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

// Antialiased edges and rounded glyph positions reach a little past the rectangles they are
// computed from.
constexpr float kInkMargin = 2;

// The rectangle an element's box paints into (background, border, shadows), with room to spare.
Rect box_ink(const Element& e) {
  float reach = kInkMargin;
  for (const auto& s : e.style().shadows) {
    reach = std::max(reach, std::max(std::fabs(s.offset.x), std::fabs(s.offset.y)) +
                                std::max(0.f, s.spread + s.blur / 2) + kInkMargin);
  }
  const Rect& b = e.bounds();
  return rect(b.left() - reach, b.top() - reach, b.size.width + 2 * reach,
              b.size.height + 2 * reach);
}

// Whether anything an element draws of its own (not its children) can land inside `clip`.
// Text runs down from the top of its content box and may overflow it; a canvas may paint
// anywhere, so it is always drawn, but one with a content key or live content keeps to its box.
bool own_paint_shows(const Element& e, const Rect& clip) {
  if (overlaps(box_ink(e), clip)) return true;
  switch (e.kind()) {
    case Element::Kind::Canvas:
      return !e.paint_key().has_value() && e.live_content() == nullptr;
    case Element::Kind::Text: {
      const Rect& box = e.layout.content;
      const float top = box.top() - kInkMargin;
      if (top >= clip.bottom()) return false;
      if (e.layout.text.white_space != WhiteSpace::NoWrap) return true;
      return box.top() + e.layout.text.line_height_px() + kInkMargin > clip.top();
    }
    default:
      return false;
  }
}

void collect(Element& e, int parent, Rect clip, std::uint64_t parent_gid, Frame& frame) {
  const std::uint64_t gid =
      e.element_id() ? child_global_id(parent_gid, *e.element_id()) : parent_gid;
  e.layout.global_id = e.element_id() ? gid : 0;
  const int index = static_cast<int>(frame.nodes.size());
  frame.nodes.push_back({&e, parent, e.bounds().intersect(clip), e.layout.global_id});
  if (e.style().overflow_y == Overflow::Scroll || e.kind() == Element::Kind::List) {
    clip = clip.intersect(scroll_viewport(e));
  } else if (e.style().overflow_x == Overflow::Hidden || e.style().overflow_y == Overflow::Hidden) {
    clip = clip.intersect(e.bounds());
  }
  if (!e.layout.children_placed) return;  // wholly out of view, and nothing in it on the frame
  for_each_in_z_order(e, [&](Element& c) { collect(c, index, clip, gid, frame); });
}

void fill_background(QPainter& p, const QPainterPath& path, const Rect& b, const Background& bg,
                     bool square) {
  if (!bg.gradient) {
    if (bg.color.transparent()) return;
    // Square boxes take Qt's rectangle fast path instead of the path rasteriser.
    if (square) {
      p.fillRect(qrect(b), qcolor(bg.color));
    } else {
      p.fillPath(path, qcolor(bg.color));
    }
    return;
  }
  const auto& g = *bg.gradient;
  const double a = g.angle * std::numbers::pi / 180.0;
  const double dx = std::sin(a), dy = -std::cos(a);
  const double len = std::fabs(b.size.width * dx) + std::fabs(b.size.height * dy);
  const QPointF c(b.center().x, b.center().y);
  QLinearGradient lg(c - QPointF(dx, dy) * len / 2, c + QPointF(dx, dy) * len / 2);
  lg.setColorAt(std::clamp(g.from_stop, 0.f, 1.f), qcolor(g.from));
  lg.setColorAt(std::clamp(g.to_stop, 0.f, 1.f), qcolor(g.to));
  p.fillPath(path, lg);
}

void paint_shadow(QPainter& p, const Rect& b, const Corners& radii, const Shadow& s) {
  // A blur approximated by stacked translucent rings growing outwards.
  const int steps = std::max(1, static_cast<int>(std::ceil(s.blur / 2)));
  for (int i = steps; i >= 1; --i) {
    const float grow = s.spread + s.blur * (static_cast<float>(i) / steps) / 2;
    Rect r = rect(b.origin.x + s.offset.x - grow, b.origin.y + s.offset.y - grow,
                  b.size.width + 2 * grow, b.size.height + 2 * grow);
    Corners c{radii.top_left + grow, radii.top_right + grow, radii.bottom_right + grow,
              radii.bottom_left + grow};
    p.fillPath(rounded_path(r, c.clamped(r.size)), qcolor(s.color.with_alpha(s.color.a / steps)));
  }
}

void paint_text(QPainter& p, const Element& e, PaintResources& res, Color color) {
  TextSystem& text = res.text;
  TextStyle style = e.layout.text;
  style.color = color;
  const Rect& box = e.layout.content;
  const auto lines = text.lines(e.text(), style, box.size.width);
  const float line_height = style.line_height_px();
  const double dpr = p.device()->devicePixelRatioF();
  const std::uint32_t argb = color.to_argb32();
  float y = box.origin.y;
  for (const auto& line : lines) {
    float x = box.origin.x;
    if (style.align == TextAlign::Center) x += (box.size.width - line.width) / 2;
    if (style.align == TextAlign::Right) x += box.size.width - line.width;
    if (!line.text.isEmpty()) {
      // Whole device pixels keep the cached glyphs sharp.
      const QPointF at(std::round((x - 2) * dpr) / dpr, std::round(y * dpr) / dpr);
      p.drawImage(at, text.line_image(line.text, style, argb, dpr));
    }
    y += line_height;
  }
}

// Paints `e` and its children. `clip` bounds what can still reach the device (in the painter's
// coordinates): what falls wholly outside it is skipped, which leaves the same pixels.
void paint_element(QPainter& p, Element& e, PaintResources& res, std::optional<Color> text_override,
                   const Rect& clip) {
  const Style& s = e.style();
  const bool scrolls = s.overflow_y == Overflow::Scroll || e.kind() == Element::Kind::List;
  const bool clips = !e.child_elements().empty() && (scrolls || s.overflow_x == Overflow::Hidden ||
                                                     s.overflow_y == Overflow::Hidden);
  const bool own_shows = own_paint_shows(e, clip);
  // Children of a clipping element stay inside its box.
  if (clips && !own_shows && !overlaps(e.bounds(), clip)) return;
  PaintedStyle painted = painted_style(e, text_override, res.hovered_groups);
  auto& background = painted.background;
  const float opacity = painted.opacity;
  const Color& border_color = painted.border_color;
  if (opacity <= 0) return;
  if (!own_shows && (e.child_elements().empty() || !e.layout.children_placed)) return;

  const bool saves = opacity < 1 || clips;
  if (saves) {
    p.save();
    p.setOpacity(p.opacity() * opacity);
  }
  const Rect& b = e.bounds();
  const Corners radii = s.radii.clamped(b.size);
  if (own_shows) {
    for (const auto& shadow : s.shadows) paint_shadow(p, b, radii, shadow);
  }
  const bool square = !radii.any();
  QPainterPath outline;
  const auto& bw = s.border_widths;
  const bool bordered = own_shows && painted.bordered(s);
  if (!own_shows) background.reset();
  if (!square && (clips || bordered || (background && !background->color.transparent()) ||
                  (background && background->gradient))) {
    outline = rounded_path(b, radii);
  } else if (clips || bordered || (background && background->gradient)) {
    outline.addRect(qrect(b));
  }
  if (background) fill_background(p, outline, b, *background, square);
  const Rect inner = scroll_viewport(e);
  const float shrink = std::max({bw.top, bw.right, bw.bottom, bw.left});
  const Corners ir{std::max(0.f, radii.top_left - shrink), std::max(0.f, radii.top_right - shrink),
                   std::max(0.f, radii.bottom_right - shrink),
                   std::max(0.f, radii.bottom_left - shrink)};
  if (bordered && s.border_dashed) {
    // Dashes three widths long along the middle of the border, as wide as its widest side.
    const float half = shrink / 2;
    const Rect mid{{b.origin.x + half, b.origin.y + half},
                   {std::max(0.f, b.size.width - shrink), std::max(0.f, b.size.height - shrink)}};
    const Corners mr{std::max(0.f, radii.top_left - half), std::max(0.f, radii.top_right - half),
                     std::max(0.f, radii.bottom_right - half),
                     std::max(0.f, radii.bottom_left - half)};
    QPen pen(qcolor(border_color), shrink, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern({3, 3});
    p.strokePath(rounded_path(mid, mr), pen);
  } else if (bordered) {
    QPainterPath ring = outline;
    ring.addPath(rounded_path(inner, ir));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, qcolor(border_color));
  }

  const Color text_color = painted.text_override.value_or(e.layout.text.color);
  switch (own_shows ? e.kind() : Element::Kind::Div) {
    case Element::Kind::Text:
      paint_text(p, e, res, text_color);
      break;
    case Element::Kind::Svg: {
      const double dpr = p.device()->devicePixelRatioF();
      const Rect& c = e.layout.content;
      const QImage& icon =
          res.svg.get(e.asset_path(), static_cast<int>(std::lround(c.size.width * dpr)),
                      static_cast<int>(std::lround(c.size.height * dpr)),
                      e.tinted() ? std::optional<Color>(text_color) : std::nullopt);
      if (!icon.isNull()) p.drawImage(qrect(c), icon);
      break;
    }
    case Element::Kind::Image:
      if (!e.image().isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(qrect(e.layout.content), e.image());
      }
      break;
    case Element::Kind::Canvas:
      if (e.paint_fn()) {
        p.save();  // the callback may change any painter state
        e.paint_fn()(p, e.layout.content);
        p.restore();
      }
      break;
    case Element::Kind::Div:
    case Element::Kind::List:
      break;
  }

  if (!e.child_elements().empty() && e.layout.children_placed) {
    if (clips && scrolls) {
      // Scrolled content stays inside the borders.
      if (ir.any()) {
        p.setClipPath(rounded_path(inner, ir), Qt::IntersectClip);
      } else {
        p.setClipRect(qrect(inner), Qt::IntersectClip);
      }
    } else if (clips) {
      if (square) {
        p.setClipRect(qrect(b), Qt::IntersectClip);
      } else {
        p.setClipPath(outline, Qt::IntersectClip);
      }
    }
    const Rect inside = clips ? clip.intersect(scrolls ? inner : b) : clip;
    for_each_in_z_order(
        e, [&](Element& c) { paint_element(p, c, res, painted.text_override, inside); });
  }
  if (saves) p.restore();
}

// What of the painter's coordinates can reach its device: the device less any clip, or
// everything when that cannot be told.
Rect reachable_area(const QPainter& p) {
  constexpr float kEverything = 1e9f;
  const Rect everything = rect(-kEverything, -kEverything, 2 * kEverything, 2 * kEverything);
  const QPaintDevice* device = p.device();
  if (device == nullptr) return everything;
  // Device pixels read as logical units overstate the area at ratios of 1 and above.
  const double ratio = std::min(1.0, device->devicePixelRatioF());
  QRectF area(0, 0, device->width() / ratio, device->height() / ratio);
  if (!p.transform().isIdentity()) {
    bool invertible = false;
    const QTransform back = p.transform().inverted(&invertible);
    if (!invertible) return everything;
    area = back.mapRect(area);
  }
  if (p.hasClipping()) area &= p.clipBoundingRect();
  return rect(static_cast<float>(area.x()), static_cast<float>(area.y()),
              static_cast<float>(area.width()), static_cast<float>(area.height()));
}

}  // namespace

QPainterPath rounded_path(const Rect& r, const Corners& c) {
  QPainterPath path;
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  if (!c.any()) {
    path.addRect(x, y, w, h);
    return path;
  }
  path.moveTo(x + c.top_left, y);
  path.lineTo(x + w - c.top_right, y);
  if (c.top_right > 0)
    path.arcTo(x + w - 2 * c.top_right, y, 2 * c.top_right, 2 * c.top_right, 90, -90);
  path.lineTo(x + w, y + h - c.bottom_right);
  if (c.bottom_right > 0) {
    path.arcTo(x + w - 2 * c.bottom_right, y + h - 2 * c.bottom_right, 2 * c.bottom_right,
               2 * c.bottom_right, 0, -90);
  }
  path.lineTo(x + c.bottom_left, y + h);
  if (c.bottom_left > 0)
    path.arcTo(x, y + h - 2 * c.bottom_left, 2 * c.bottom_left, 2 * c.bottom_left, 270, -90);
  path.lineTo(x, y + c.top_left);
  if (c.top_left > 0) path.arcTo(x, y, 2 * c.top_left, 2 * c.top_left, 180, -90);
  path.closeSubpath();
  return path;
}

Frame build_frame(Element& root) {
  Frame frame;
  collect(root, -1, root.bounds(), 0, frame);
  return frame;
}

int Frame::hit(Point p) const {
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
    const auto& n = nodes[static_cast<std::size_t>(i)];
    if (n.element->interactive() && n.visible.contains(p)) return i;
  }
  return -1;
}

std::vector<int> Frame::path_to(int node) const {
  std::vector<int> path;
  for (int i = node; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) path.push_back(i);
  std::reverse(path.begin(), path.end());
  return path;
}

void paint_tree(QPainter& painter, Element& root, PaintResources& resources) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paint_element(painter, root, resources, std::nullopt, reachable_area(painter));
}

}  // namespace kit
