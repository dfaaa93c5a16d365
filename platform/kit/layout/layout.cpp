#include "platform/kit/layout/layout.h"

#include "platform/kit/layout/list_layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

namespace kit {
namespace {

struct Inputs {
  std::optional<float> known_w, known_h;  // sizes the parent decided (border box)
  std::optional<float> avail_w;           // room for wrapping text when the width is not known
  std::optional<float> base_w, base_h;    // the parent's content box, for percentages
  bool content_height = false;            // measure the content: ignore the element's own height
};

float clamp_size(float v, std::optional<float> min, std::optional<float> max) {
  if (max) v = std::min(v, *max);
  if (min) v = std::max(v, *min);
  return std::max(v, 0.f);
}

float key_of(std::optional<float> v) { return v ? *v : -1.f; }

bool is_percent(const Length& l) { return l.kind == Length::Kind::Percent; }

std::atomic<std::uint64_t> g_generation{1};

// A child in flow of a box being laid out, along the box's main and cross axes.
struct Item {
  Element* e;
  float m_main_start, m_main_end, m_cross_start, m_cross_end;
  Align align;
  float hyp = 0, target = 0, cross = 0;
  std::optional<float> min_main, max_main, min_cross, max_cross;
  float auto_min = 0;  // a column item's content height: it shrinks no further
  bool cross_auto = false;
};

// Grows or shrinks the items of one line into `room` (their main sizes, margins and gaps
// included). Items that reach their minimum or maximum stay there and the others share what is
// left, as often as that happens.
void flex_line(std::span<Item> items, float room, float gap, bool may_shrink) {
  float outside = gap * static_cast<float>(items.size() > 0 ? items.size() - 1 : 0);
  float used = outside;
  for (auto& it : items) {
    it.target = it.hyp;
    outside += it.m_main_start + it.m_main_end;
    used += it.hyp + it.m_main_start + it.m_main_end;
  }
  const bool grow = room > used;
  if (room == used || (!grow && !may_shrink)) return;
  std::vector<bool> frozen(items.size(), false);
  for (std::size_t round = 0; round <= items.size(); ++round) {
    float free = room - outside, total = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Style& cs = items[i].e->style();
      if (frozen[i]) {
        free -= items[i].target;
        continue;
      }
      free -= items[i].hyp;
      total += grow ? cs.grow : cs.shrink * items[i].hyp;
    }
    if (total <= 0) return;
    bool froze = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (frozen[i]) continue;
      auto& it = items[i];
      const float factor = grow ? it.e->style().grow : it.e->style().shrink * it.hyp;
      const float wanted = it.hyp + free * factor / total;
      const float low = std::max(it.min_main.value_or(0.f), it.auto_min);
      it.target = clamp_size(wanted, low, it.max_main);
      if (it.target != wanted) frozen[i] = froze = true;
    }
    if (!froze) return;
  }
}

// Antialiased edges and rounded glyph positions reach a little past the rectangles they are
// computed from (as paint counts them).
constexpr float kInkMargin = 2;

bool overlaps(const Rect& a, const Rect& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

bool negative(const Length& l) { return l.kind != Length::Kind::Auto && l.value < 0; }

bool clips(const Style& s) {
  return s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
}

// Whether nothing inside `e` needs to be on the frame: no ids, handlers, hover, focus or groups.
bool needs_no_frame(const Element& e) {
  for (const auto& c : e.child_elements()) {
    if (c.interactive() || c.group_name() || !needs_no_frame(c)) return false;
  }
  return true;
}

// Whether every descendant of `p`, wherever layout puts it, stays at or below p's top edge (ink
// included) and needs nothing of the frame. `fits`: p is at least as tall as its content, so that
// children centred or aligned to the end across a row do not rise above it. Every rule here is
// one by which layout places a child below its parent's top; anything else answers no.
bool stays_below_top(const Element& p, bool fits) {
  const Style& ps = p.style();
  const bool row = ps.layout == Layout::Flex && ps.direction == FlexDirection::Row;
  if (ps.gap_x < 0 || ps.gap_y < 0) return false;
  if (!row && ps.justify != Justify::Start && ps.justify != Justify::SpaceBetween &&
      ps.justify != Justify::SpaceAround) {
    return false;  // centred or end-justified content taller than p starts above it
  }
  for (const auto& x : p.child_elements()) {
    const Style& xs = x.style();
    if (xs.position == Position::Absolute || x.interactive() || x.group_name()) return false;
    if (x.kind() == Element::Kind::Canvas || x.kind() == Element::Kind::List) return false;
    if (!xs.shadows.empty()) return false;
    if (negative(xs.margin.top) || negative(xs.margin.bottom) || negative(xs.margin.left) ||
        negative(xs.margin.right) || negative(xs.padding.top) || xs.border_widths.top < 0) {
      return false;
    }
    const Align align =
        ps.layout == Layout::Flex ? xs.align_self.value_or(ps.align_items) : Align::Stretch;
    if (row && (align == Align::Center || align == Align::End) && !fits) return false;
    // Whether x in turn gets at least its content's height.
    const bool own_height = !xs.height.is_auto() || !xs.max_height.is_auto();
    bool x_fits;
    if (!row && ps.layout == Layout::Block) {
      x_fits = !own_height;
    } else if (!row) {
      // A flex column item from its content, kept from shrinking below it.
      x_fits = !own_height && xs.basis.is_auto() && xs.min_height.is_auto() &&
               xs.overflow_y == Overflow::Visible;
    } else if (align == Align::Stretch && xs.height.is_auto()) {
      x_fits = fits && xs.max_height.is_auto();  // as tall as the row's line
    } else {
      x_fits = !own_height;
    }
    // What a clipping element holds is painted inside its box.
    if (clips(xs) ? !needs_no_frame(x) : !stays_below_top(x, x_fits)) return false;
  }
  return true;
}

class Engine {
 public:
  Engine(TextSystem& text, std::uint64_t generation, const ScrollOffsets* scroll_offsets)
      : text_(text), generation_(generation), scroll_offsets_(scroll_offsets) {}

  Size measure(Element& e, const TextStyle& parent_text, const Inputs& in) {
    auto& cache = e.layout.cache;
    if (e.layout.generation != generation_) {
      cache.clear();
      e.layout.generation = generation_;
    }
    // The inputs that can change this element's size, and only those: a measurement at another
    // base or room that the element never reads is the same measurement.
    const Style& s = e.style();
    const bool reads_base_w = is_percent(s.width) || is_percent(s.min_width) ||
                              is_percent(s.max_width) || is_percent(s.padding.left) ||
                              is_percent(s.padding.right) || is_percent(s.padding.top) ||
                              is_percent(s.padding.bottom);
    const bool reads_base_h =
        is_percent(s.height) || is_percent(s.min_height) || is_percent(s.max_height);
    const bool width_known = in.known_w || s.width.resolve(in.base_w);
    constexpr float kUnread = -2.f;
    const std::array<float, 6> key{key_of(in.known_w),
                                   key_of(in.known_h),
                                   width_known ? kUnread : key_of(in.avail_w),
                                   reads_base_w ? key_of(in.base_w) : kUnread,
                                   reads_base_h ? key_of(in.base_h) : kUnread,
                                   in.content_height && !in.known_h ? 1.f : 0.f};
    for (const auto& [k, size] : cache) {
      if (k == key) return size;
    }
    const Size size = run(e, parent_text, in, false, {});
    cache.emplace_back(key, size);
    return size;
  }

  // Lays out `e` (place: and its descendants, at `origin`). `visible`: what the window can show,
  // in layout coordinates, below which placing may stop; none: place everything. `box_only`: set
  // e's own box and leave its descendants unplaced.
  // `parent_id`: the id path of the nearest ancestor with an id, as the frame counts it.
  Size run(Element& e, const TextStyle& parent_text, const Inputs& in, bool place, Point origin,
           const Rect* visible = nullptr, bool box_only = false, std::uint64_t parent_id = 0);

  // Whether the element placed with `in` at `box` lies wholly below `visible` with everything in
  // it: then its own box is all that needs placing.
  bool placed_later(Element& e, const TextStyle& parent_text, const Inputs& in, const Rect& box,
                    const Rect& visible) {
    const Style& s = e.style();
    if (e.kind() != Element::Kind::Div || e.child_elements().empty()) return false;
    if (s.overflow_y == Overflow::Scroll) return false;  // its scroll range comes from its children
    // How far its own ink reaches past its box: upwards, and at most on any side.
    float up = kInkMargin, any = kInkMargin;
    for (const auto& shadow : s.shadows) {
      const float blur = std::max(0.f, shadow.spread + shadow.blur / 2);
      up = std::max(up, blur - shadow.offset.y + kInkMargin);
      any = std::max(any, blur + std::max(std::fabs(shadow.offset.x), std::fabs(shadow.offset.y)) +
                              kInkMargin);
    }
    // A clipping box holds what is in it: wholly outside, wherever that is, nothing of it shows.
    const Rect ink = rect(box.left() - any, box.top() - any, box.size.width + 2 * any,
                          box.size.height + 2 * any);
    if (clips(s)) return !overlaps(ink, visible) && needs_no_frame(e);
    if (box.top() - up < visible.bottom()) return false;
    if (negative(s.padding.top) || s.border_widths.top < 0) return false;
    // At least as tall as its content at the width it gets: a height of its own or a maximum may
    // cut that; else this is the measurement its parent took already.
    Inputs content = in;
    content.known_h.reset();
    content.avail_w = in.known_w;
    const bool fits = s.height.is_auto() && s.max_height.is_auto() &&
                      measure(e, parent_text, content).height <= box.size.height + 0.01f;
    return stays_below_top(e, fits);
  }

 private:
  TextSystem& text_;
  std::uint64_t generation_;
  const ScrollOffsets* scroll_offsets_;
};

Size Engine::run(Element& e, const TextStyle& parent_text, const Inputs& in, bool place,
                 Point origin, const Rect* visible, bool box_only, std::uint64_t parent_id) {
  const Style& s = e.style();
  auto min_w = s.min_width.resolve(in.base_w), max_w = s.max_width.resolve(in.base_w);
  auto min_h = s.min_height.resolve(in.base_h), max_h = s.max_height.resolve(in.base_h);
  std::optional<float> w = in.known_w, h = in.known_h;
  if (!w) {
    if (auto v = s.width.resolve(in.base_w)) w = clamp_size(*v, min_w, max_w);
  }
  if (!h && !in.content_height) {
    if (auto v = s.height.resolve(in.base_h)) h = clamp_size(*v, min_h, max_h);
  }
  // A measurement whose both sides are decided is that size whatever the content: the content is
  // not visited (a stretched column item measured for its width, say).
  if (!place && w && h) return {*w, *h};

  TextStyle ts = parent_text;
  ts.refine(s.text);

  const auto pad = [&](Length l) { return l.resolve(in.base_w).value_or(0.f); };
  const float pl = pad(s.padding.left) + s.border_widths.left;
  const float pr = pad(s.padding.right) + s.border_widths.right;
  const float pt = pad(s.padding.top) + s.border_widths.top;
  const float pb = pad(s.padding.bottom) + s.border_widths.bottom;
  const float ph = pl + pr, pv = pt + pb;

  auto finish = [&](float width, float height) {
    const Size out{width, height};
    if (place) {
      e.layout.bounds = {origin, out};
      e.layout.content = {origin + Point{pl, pt},
                          {std::max(0.f, width - ph), std::max(0.f, height - pv)}};
      e.layout.text = ts;
      e.layout.children_placed = !box_only;
    }
    return out;
  };
  if (place && box_only) {
    e.layout.scroll_max_y = 0;
    return finish(*w, *h);
  }

  if (e.kind() != Element::Kind::Div) {
    float cw = 0, ch = 0;
    if (e.kind() == Element::Kind::Text && (!w || !h)) {
      std::optional<float> room;
      if (w)
        room = std::max(0.f, *w - ph);
      else if (in.avail_w)
        room = std::max(0.f, *in.avail_w - ph);
      const Size t = text_.measure(e.text(), ts, room);
      cw = t.width, ch = t.height;
    } else if (e.kind() == Element::Kind::Canvas) {
      ch = ts.line_height_px();  // a canvas without a height is one line of its text high
    } else if (e.kind() == Element::Kind::Image && !e.image().isNull()) {
      const double dpr = e.image().devicePixelRatio();
      cw = static_cast<float>(e.image().width() / dpr);
      ch = static_cast<float>(e.image().height() / dpr);
    }
    const Size out = finish(w ? *w : clamp_size(cw + ph, min_w, max_w),
                            h ? *h : clamp_size(ch + pv, min_h, max_h));
    if (place && e.kind() == Element::Kind::List) {
      const Rect box = e.layout.content;
      Inputs ci;
      ci.known_w = ci.avail_w = ci.base_w = box.size.width;
      ci.base_h = box.size.height;
      layout_list(
          e, box, [&](Element& item) { return measure(item, ts, ci).height; },
          [&](Element& item, float top, float height) {
            Inputs at = ci;
            at.known_h = height;
            run(item, ts, at, true, {box.origin.x, top});
          });
    }
    return out;
  }

  const bool row = s.layout == Layout::Flex && s.direction == FlexDirection::Row;
  const bool scrolls = s.overflow_y == Overflow::Scroll;
  std::optional<float> inner_w, inner_h;
  if (w) inner_w = std::max(0.f, *w - ph);
  if (h) inner_h = std::max(0.f, *h - pv);
  std::optional<float> avail_inner = inner_w;
  if (!avail_inner && in.avail_w) avail_inner = std::max(0.f, *in.avail_w - ph);
  const float gap = row ? s.gap_x : s.gap_y;
  const auto inner_main = row ? inner_w : inner_h;
  const auto inner_cross = row ? inner_h : inner_w;

  std::vector<Item> items;
  std::vector<Element*> absolutes;
  for (auto& c : e.child_elements()) {
    if (c.style().position == Position::Absolute) {
      absolutes.push_back(&c);
      continue;
    }
    const Style& cs = c.style();
    const auto mres = [&](Length l) { return l.resolve(inner_w).value_or(0.f); };
    Item it{&c,
            row ? mres(cs.margin.left) : mres(cs.margin.top),
            row ? mres(cs.margin.right) : mres(cs.margin.bottom),
            row ? mres(cs.margin.top) : mres(cs.margin.left),
            row ? mres(cs.margin.bottom) : mres(cs.margin.right),
            s.layout == Layout::Flex ? cs.align_self.value_or(s.align_items) : Align::Stretch};
    it.min_main = (row ? cs.min_width : cs.min_height).resolve(inner_main);
    it.max_main = (row ? cs.max_width : cs.max_height).resolve(inner_main);
    it.min_cross = (row ? cs.min_height : cs.min_width).resolve(inner_cross);
    it.max_cross = (row ? cs.max_height : cs.max_width).resolve(inner_cross);
    it.cross_auto = (row ? cs.height : cs.width).resolve(inner_cross) == std::nullopt;
    items.push_back(it);
  }

  // Items of a wrapping container are measured at their own cross size: their line decides.
  const bool wraps = s.layout == Layout::Flex && s.wrap && inner_main.has_value();
  auto child_inputs = [&](const Item& it, std::optional<float> main, std::optional<float> cross) {
    Inputs ci;
    ci.base_w = inner_w;
    ci.base_h = inner_h;
    if (it.align == Align::Stretch && it.cross_auto && !cross && inner_cross && !wraps) {
      cross =
          clamp_size(*inner_cross - it.m_cross_start - it.m_cross_end, it.min_cross, it.max_cross);
    }
    if (row) {
      ci.known_w = main, ci.known_h = cross;
      if (avail_inner) ci.avail_w = std::max(0.f, *avail_inner - it.m_main_start - it.m_main_end);
    } else {
      ci.known_h = main, ci.known_w = cross;
      if (avail_inner) ci.avail_w = std::max(0.f, *avail_inner - it.m_cross_start - it.m_cross_end);
    }
    return ci;
  };

  // Flex basis and hypothetical main sizes.
  for (auto& it : items) {
    const Style& cs = it.e->style();
    auto basis = (s.layout == Layout::Flex) ? cs.basis.resolve(inner_main) : std::nullopt;
    if (!basis) basis = (row ? cs.width : cs.height).resolve(inner_main);
    std::optional<Size> content;
    if (!basis) {
      content = measure(*it.e, ts, child_inputs(it, std::nullopt, std::nullopt));
      basis = row ? content->width : content->height;
    }
    it.hyp = clamp_size(*basis, it.min_main, it.max_main);
    it.target = it.hyp;
    // A flex column's item with no minimum height of its own does not shrink below its content
    // (nor below its height when that is smaller), unless it clips or scrolls.
    if (s.layout == Layout::Flex && !row && cs.min_height.is_auto() &&
        cs.overflow_y == Overflow::Visible) {
      float floor;
      if (auto specified = cs.height.resolve(inner_main)) {
        Inputs ci = child_inputs(it, std::nullopt, std::nullopt);
        ci.content_height = true;
        floor = std::min(*specified, measure(*it.e, ts, ci).height);
      } else {
        if (!content) content = measure(*it.e, ts, child_inputs(it, std::nullopt, std::nullopt));
        floor = content->height;
      }
      if (it.max_main) floor = std::min(floor, *it.max_main);
      it.auto_min = floor;
    }
  }

  // Lines: one, or as many as a wrapping container needs to keep each within its main size.
  struct Line {
    std::size_t begin, end;
    float main = 0;   // items, their margins and the gaps between them
    float cross = 0;  // the tallest item (rows) with its margins, or what the line is stretched to
    float offset = 0;
  };
  std::vector<Line> lines;
  {
    Line line{0, 0};
    for (std::size_t i = 0; i < items.size(); ++i) {
      const float outer = items[i].hyp + items[i].m_main_start + items[i].m_main_end;
      const float add = (i > line.begin ? gap : 0.f) + outer;
      // A little slack so that percentages adding up to 100 stay on one line.
      if (wraps && i > line.begin && line.main + add > *inner_main + 0.01f) {
        line.end = i;
        lines.push_back(line);
        line = Line{i, i};
        line.main = outer;
        continue;
      }
      line.main += add;
    }
    line.end = items.size();
    lines.push_back(line);
  }

  for (auto& line : lines) {
    if (inner_main && s.layout == Layout::Flex) {
      // A scrolling column lets its items overflow.
      flex_line(std::span(items).subspan(line.begin, line.end - line.begin), *inner_main, gap,
                !(scrolls && !row));
    }
    line.main = line.end > line.begin ? gap * static_cast<float>(line.end - line.begin - 1) : 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      line.main += items[i].target + items[i].m_main_start + items[i].m_main_end;
    }
    // Cross sizes.
    for (std::size_t i = line.begin; i < line.end; ++i) {
      auto& it = items[i];
      const Size size = measure(*it.e, ts, child_inputs(it, it.target, std::nullopt));
      it.cross = row ? size.height : size.width;
      line.cross = std::max(line.cross, it.cross + it.m_cross_start + it.m_cross_end);
    }
  }
  const float cross_gap = wraps ? (row ? s.gap_y : s.gap_x) : 0.f;
  if (!wraps) {
    if (inner_cross) lines[0].cross = *inner_cross;
  } else if (inner_cross) {
    // Lines stretch to share the container's free cross space.
    float total = cross_gap * static_cast<float>(lines.size() - 1);
    for (const auto& line : lines) total += line.cross;
    if (total < *inner_cross) {
      const float extra = (*inner_cross - total) / static_cast<float>(lines.size());
      for (auto& line : lines) line.cross += extra;
    }
  }
  float content_main = 0, content_cross = cross_gap * static_cast<float>(lines.size() - 1);
  for (auto& line : lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      auto& it = items[i];
      if (it.align == Align::Stretch && it.cross_auto) {
        it.cross =
            clamp_size(line.cross - it.m_cross_start - it.m_cross_end, it.min_cross, it.max_cross);
      }
    }
    content_main = std::max(content_main, line.main);
    content_cross += line.cross;
  }
  for (std::size_t l = 1; l < lines.size(); ++l) {
    lines[l].offset = lines[l - 1].offset + lines[l - 1].cross + cross_gap;
  }

  if (!w) w = clamp_size((row ? content_main : content_cross) + ph, min_w, max_w);
  if (!h) h = clamp_size((row ? content_cross : content_main) + pv, min_h, max_h);
  if (!place) return {*w, *h};

  // What of the children can be seen: inside a clipping box, only what lies in it. A scrolling
  // box moves its content up after layout by its offset, at most the one kept for it (less when
  // the content has become shorter): what can be seen then lies above the bottom of its viewport
  // moved down by that much.
  const std::uint64_t id = e.element_id() ? child_global_id(parent_id, *e.element_id()) : parent_id;
  std::optional<Rect> clipped;
  const Rect* inner_visible = visible;
  if (visible && scrolls) {
    inner_visible = nullptr;
    if (e.element_id() && scroll_offsets_) {
      const float offset = std::max(0.f, (*scroll_offsets_)(id));
      const Rect seen = visible->intersect(Rect{origin, {*w, *h}});
      clipped = rect(seen.left(), seen.top(), seen.size.width, seen.size.height + offset);
      inner_visible = &*clipped;
    }
  } else if (visible && clips(s)) {
    clipped = visible->intersect(Rect{origin, {*w, *h}});
    inner_visible = &*clipped;
  }
  const float final_main = row ? *w - ph : *h - pv;
  const float final_cross = row ? *h - pv : *w - ph;
  // A single line is as wide across as the container.
  if (!wraps) lines[0].cross = final_cross;
  const float cross_start = row ? pt : pl;
  for (const auto& line : lines) {
    const float free = final_main - line.main;
    float start = 0, extra = 0;
    const auto n = static_cast<float>(line.end - line.begin);
    switch (s.justify) {
      case Justify::Start:
        break;
      case Justify::Center:
        start = free / 2;
        break;
      case Justify::End:
        start = free;
        break;
      case Justify::SpaceBetween:
        if (n > 1 && free > 0) extra = free / (n - 1);
        break;
      case Justify::SpaceAround:
        if (n > 0 && free > 0) extra = free / n, start = extra / 2;
        break;
    }
    float cursor = (row ? pl : pt) + start;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      auto& it = items[i];
      cursor += it.m_main_start;
      float cross_pos = cross_start + line.offset + it.m_cross_start;
      const float outer = it.cross + it.m_cross_start + it.m_cross_end;
      if (it.align == Align::Center) cross_pos += (line.cross - outer) / 2;
      if (it.align == Align::End) cross_pos += line.cross - outer;
      const Point at = row ? Point{cursor, cross_pos} : Point{cross_pos, cursor};
      Inputs ci;
      ci.base_w = *w - ph;
      ci.base_h = *h - pv;
      ci.known_w = row ? it.target : it.cross;
      ci.known_h = row ? it.cross : it.target;
      const Rect box{origin + at, {*ci.known_w, *ci.known_h}};
      if (inner_visible && placed_later(*it.e, ts, ci, box, *inner_visible)) {
        run(*it.e, ts, ci, true, origin + at, nullptr, true, id);
      } else {
        run(*it.e, ts, ci, true, origin + at, inner_visible, false, id);
      }
      cursor += it.target + it.m_main_end + gap + extra;
    }
  }

  // Absolute children, inside the padding box.
  const float bl = s.border_widths.left, bt = s.border_widths.top;
  const float pbw = *w - bl - s.border_widths.right;
  const float pbh = *h - bt - s.border_widths.bottom;
  for (Element* c : absolutes) {
    const Style& cs = c->style();
    const auto left = cs.inset.left.resolve(pbw), right = cs.inset.right.resolve(pbw);
    const auto top = cs.inset.top.resolve(pbh), bottom = cs.inset.bottom.resolve(pbh);
    const float ml = cs.margin.left.resolve(pbw).value_or(0);
    const float mr = cs.margin.right.resolve(pbw).value_or(0);
    const float mt = cs.margin.top.resolve(pbw).value_or(0);
    const float mb = cs.margin.bottom.resolve(pbw).value_or(0);
    Inputs ci;
    ci.base_w = pbw, ci.base_h = pbh, ci.avail_w = pbw;
    ci.known_w = cs.width.resolve(pbw);
    ci.known_h = cs.height.resolve(pbh);
    if (!ci.known_w && left && right) ci.known_w = std::max(0.f, pbw - *left - *right - ml - mr);
    if (!ci.known_h && top && bottom) ci.known_h = std::max(0.f, pbh - *top - *bottom - mt - mb);
    const Size size = measure(*c, ts, ci);
    float x = bl + (left ? *left + ml : (right ? pbw - *right - size.width - mr : pl - bl + ml));
    float y = bt + (top ? *top + mt : (bottom ? pbh - *bottom - size.height - mb : pt - bt + mt));
    ci.known_w = size.width, ci.known_h = size.height;
    run(*c, ts, ci, true, origin + Point{x, y}, inner_visible, false, id);
  }

  float scroll_max = 0;
  if (scrolls) {
    // The content runs from the top of the padding box to the lowest child's bottom margin edge,
    // plus the bottom padding.
    const float top = origin.y + s.border_widths.top;
    float bottom = top;
    for (auto& c : e.child_elements()) {
      const float mb = c.style().margin.bottom.resolve(*w - ph).value_or(0.f);
      bottom = std::max(bottom, c.bounds().bottom() + mb);
    }
    const float content = bottom - top + pad(s.padding.bottom);
    scroll_max = std::max(0.f, content - (*h - s.border_widths.top - s.border_widths.bottom));
  }
  const Size out = finish(*w, *h);
  e.layout.scroll_max_y = scroll_max;
  return out;
}

}  // namespace

void layout_tree(Element& root, Size viewport, TextSystem& text, const TextStyle& base_text,
                 const Rect* visible, const ScrollOffsets* scroll_offsets) {
  Engine engine(text, g_generation++, scroll_offsets);
  Inputs in;
  in.known_w = viewport.width, in.known_h = viewport.height;
  in.base_w = viewport.width, in.base_h = viewport.height;
  in.avail_w = viewport.width;
  engine.run(root, base_text, in, true, {0, 0}, visible);
}

}  // namespace kit
