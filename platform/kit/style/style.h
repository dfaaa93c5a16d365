// Styles as typed data: lengths, flex settings, fills, borders, shadows and text styles.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/kit/style/color.h"
#include "platform/kit/foundation/geometry.h"
#include "platform/kit/window_system/window_system.h"

namespace kit {

struct Length {
  enum class Kind { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0;

  static Length px(float v) { return {Kind::Px, v}; }
  static Length percent(float v) { return {Kind::Percent, v}; }  // 0..100
  static Length full() { return percent(100); }
  static Length automatic() { return {}; }
  [[nodiscard]] bool is_auto() const { return kind == Kind::Auto; }
  // The length in pixels; percentages need a base. Nothing for auto or a missing base.
  [[nodiscard]] std::optional<float> resolve(std::optional<float> base) const {
    if (kind == Kind::Px) return value;
    if (kind == Kind::Percent && base) return *base * value / 100.f;
    return std::nullopt;
  }
  friend bool operator==(const Length&, const Length&) = default;
};

inline Length px(float v) { return Length::px(v); }
inline Length percent(float v) { return Length::percent(v); }

enum class Layout { Block, Flex };  // Block stacks children as a stretching column
enum class FlexDirection { Row, Column };
enum class Align { Start, Center, End, Stretch };
enum class Justify { Start, Center, End, SpaceBetween, SpaceAround };
enum class Position { Relative, Absolute };
// Scroll clips like Hidden and lets the wheel move the content (vertical only; the container needs
// an id, under which the window keeps its scroll position).
enum class Overflow { Visible, Hidden, Scroll };
enum class WhiteSpace { Normal, NoWrap };
enum class TextOverflow { Clip, Ellipsis };
enum class TextAlign { Left, Center, Right };

// A linear gradient at `angle` degrees (0 = towards the top, 90 = towards the right).
struct LinearGradient {
  float angle = 180;
  Color from;
  float from_stop = 0;  // 0..1
  Color to;
  float to_stop = 1;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

struct Background {
  Color color;
  std::optional<LinearGradient> gradient;  // when set, drawn instead of color
  friend bool operator==(const Background&, const Background&) = default;
};

struct Shadow {
  Point offset;
  float blur = 0;
  float spread = 0;
  Color color;
};

struct Corners {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  static Corners all(float r) { return {r, r, r, r}; }
  [[nodiscard]] bool any() const {
    return top_left > 0 || top_right > 0 || bottom_right > 0 || bottom_left > 0;
  }
  // Each radius cut to half the shorter side, so a large radius gives a pill.
  [[nodiscard]] Corners clamped(Size s) const;
  friend bool operator==(const Corners&, const Corners&) = default;
};

struct TextStyleRefinement {
  std::optional<std::string> family;
  std::optional<float> size;
  std::optional<int> weight;
  std::optional<bool> italic;
  std::optional<Color> color;
  std::optional<Length> line_height;  // px, or percent of the size
  std::optional<WhiteSpace> white_space;
  std::optional<TextOverflow> overflow;
  std::optional<TextAlign> align;
  std::optional<bool> underline;
};

// The text style an element's text is drawn in: the window's default refined by the element and
// its ancestors.
struct TextStyle {
  std::string family = "Inter";
  float size = 14;
  int weight = 400;
  bool italic = false;
  Color color = rgb(0xF2F3F5);
  Length line_height = Length::percent(161.8f);
  WhiteSpace white_space = WhiteSpace::Normal;
  TextOverflow overflow = TextOverflow::Clip;
  TextAlign align = TextAlign::Left;
  bool underline = false;

  void refine(const TextStyleRefinement& r);
  [[nodiscard]] float line_height_px() const { return *line_height.resolve(size); }
};

// Paint-only changes applied while an element (or its hover group) is hovered.
struct StyleRefinement {
  std::optional<Background> background;
  std::optional<float> opacity;
  std::optional<Color> text_color;
  std::optional<Color> border_color;

  StyleRefinement& bg(Color c) {
    background = Background{c, std::nullopt};
    return *this;
  }
  StyleRefinement& with_opacity(float o) {
    opacity = o;
    return *this;
  }
  StyleRefinement& text(Color c) {
    text_color = c;
    return *this;
  }
  StyleRefinement& border(Color c) {
    border_color = c;
    return *this;
  }
};

struct Style {
  Layout layout = Layout::Block;
  FlexDirection direction = FlexDirection::Row;
  bool wrap = false;  // items that do not fit move to a new line (lines stretch across)
  float grow = 0;
  float shrink = 1;
  Length basis;
  float gap_x = 0;  // between columns (along a row)
  float gap_y = 0;  // between rows (along a column)
  Edges<Length> padding{px(0), px(0), px(0), px(0)};
  Edges<Length> margin{px(0), px(0), px(0), px(0)};
  Length width, height;
  Length min_width, min_height;
  Length max_width, max_height;
  Align align_items = Align::Stretch;
  std::optional<Align> align_self;
  Justify justify = Justify::Start;
  Position position = Position::Relative;
  Edges<Length> inset;
  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;
  int z_index = 0;

  std::optional<Background> background;
  Corners radii;
  Edges<float> border_widths;
  Color border_color;
  bool border_dashed = false;  // dashes along the border instead of a solid line
  float opacity = 1;
  std::vector<Shadow> shadows;
  TextStyleRefinement text;
  std::optional<Cursor> cursor;
};

}  // namespace kit
