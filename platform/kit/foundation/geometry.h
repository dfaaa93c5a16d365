// Plain geometry in logical pixels: points, sizes, rectangles and edges. y grows downwards.
#pragma once

#include <algorithm>
#include <ostream>

namespace kit {

struct Point {
  float x = 0;
  float y = 0;
  // Compares the floats exactly, so points reached by different arithmetic can differ by rounding.
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;
  friend bool operator==(const Rect&, const Rect&) = default;

  [[nodiscard]] float left() const { return origin.x; }
  [[nodiscard]] float top() const { return origin.y; }
  [[nodiscard]] float right() const { return origin.x + size.width; }
  [[nodiscard]] float bottom() const { return origin.y + size.height; }
  [[nodiscard]] Point center() const {
    return {origin.x + size.width / 2, origin.y + size.height / 2};
  }
  // Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not.
  [[nodiscard]] bool contains(Point p) const {
    // A point at x = 10 is outside rect(0, 0, 10, 10) but inside rect(10, 0, 10, 10); a rectangle
    // without width or height contains nothing.
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
  // rect(0, 0, 10, 10) and rect(6, 4, 10, 10) give (6, 4, 4 x 6). Without overlap the difference
  // of the edges is negative and is held at 0, so the result contains no point, though its origin
  // still carries the larger left and top.
  [[nodiscard]] Rect intersect(const Rect& o) const {
    const float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    const float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
};

inline Rect rect(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// Brace initialisation runs clockwise from the top: {1, 2, 3, 4} puts 2 on the right and 4 on the
// left.
template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};
  friend bool operator==(const Edges&, const Edges&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << " x "
            << r.size.height << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Point& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

}  // namespace kit
