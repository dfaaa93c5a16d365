// A line of text shaped once and then measured, hit-tested and painted without shaping again
// (the text field's line: caret x, closest index for a click, composition underline).
//
// Positions are UTF-8 byte offsets into the text; the Qt shaper works in UTF-16 inside. Glyph
// boundaries are the shaper's cursor positions (grapheme clusters). Main thread only.
#pragma once

#include <QTextLayout>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/style/style.h"

class QPainter;

namespace kit {

class TextSystem;

// A stretch of the text painted one way.
struct TextRun {
  std::size_t length = 0;  // bytes
  Color color;
  bool underline = false;
};

class ShapedLine {
 public:
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] std::size_t length() const { return text_.size(); }
  [[nodiscard]] float width() const { return width_; }
  // x of the first glyph boundary at or after byte `index`; the width past the last glyph.
  [[nodiscard]] float x_for_index(std::size_t index) const;
  // The glyph boundary nearest to `x` (0 before the line, its length past the end).
  [[nodiscard]] std::size_t closest_index_for_x(float x) const;
  // Paints the line with its top-left at `origin`, centred in `line_height`.
  void paint(QPainter& painter, Point origin, float line_height) const;

 private:
  friend class TextSystem;
  friend ShapedLine shape_line(TextSystem&, std::string_view, const TextStyle&,
                               std::span<const TextRun>);
  std::string text_;
  float width_ = 0;
  float ascent_ = 0, descent_ = 0;
  std::vector<std::size_t> boundaries_;  // byte offsets of glyph boundaries, ascending, 0 first
  std::vector<float> xs_;                // x of each boundary
  std::shared_ptr<QTextLayout> layout_;
};

// Shapes `text` as one line in `style`; `runs` colour and underline it (bytes past the runs
// take the style's colour).
[[nodiscard]] ShapedLine shape_line(TextSystem& text_system, std::string_view text,
                                    const TextStyle& style, std::span<const TextRun> runs = {});

}  // namespace kit
