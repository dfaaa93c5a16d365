/*
 * Shapes one line with QTextLayout and flattens the result into two parallel arrays, byte offsets
 * and x positions, which the caret and hit-test lookups search without asking Qt again. Runs come
 * in bytes and are translated to UTF-16 for Qt; the cursor positions that Qt reports are
 * translated back. The layout itself is kept only for painting, and copies of a line share it.
 */
#include "platform/kit/text/shaped_line.h"

#include <QPainter>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>

#include "platform/kit/text/text_system.h"

namespace kit {
namespace {

// UTF-16 offset of each byte boundary that starts a code point, and the reverse.
struct Offsets {
  std::vector<int> utf16_of_byte;  // size bytes + 1; for bytes inside a code point, the next
  std::vector<std::size_t> byte_of_utf16;  // size utf16 + 1
};

// For a 2-byte character followed by a 4-byte one, `utf16_of_byte` is 0,1,1,3,3,3,3 and
// `byte_of_utf16` is 0,2,2,6: both halves of the surrogate pair map to the byte where the
// character starts.
Offsets offsets_of(std::string_view s) {
  Offsets o;
  o.utf16_of_byte.assign(s.size() + 1, 0);
  int u = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A stray byte counts as one character of one unit, so the loop moves forward on malformed
    // input too.
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 1;
    const int units = n == 4 ? 2 : 1;
    for (int k = 0; k < units; ++k) o.byte_of_utf16.push_back(i);
    o.utf16_of_byte[i] = u;
    // The bound on `i + k` matters when the text ends in the middle of a sequence.
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) o.utf16_of_byte[i + k] = u + units;
    u += units;
    i += n;
  }
  o.utf16_of_byte[s.size()] = u;
  o.byte_of_utf16.push_back(s.size());
  return o;
}

}  // namespace

ShapedLine shape_line(TextSystem& text_system, std::string_view text, const TextStyle& style,
                      std::span<const TextRun> runs) {
  ShapedLine line;
  line.text_ = std::string(text);
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const Offsets offsets = offsets_of(text);

  line.layout_ =
      std::make_shared<QTextLayout>(qtext, text_system.font(style), text_system.reference_device());
  QList<QTextLayout::FormatRange> formats;
  std::size_t at = 0;
  for (const auto& run : runs) {
    // Runs lie end to end from byte 0; empty ones, and those that begin past the text, add no
    // format.
    if (run.length == 0 || at >= text.size()) continue;
    const std::size_t end = std::min(text.size(), at + run.length);
    QTextLayout::FormatRange range;
    range.start = offsets.utf16_of_byte[at];
    range.length = offsets.utf16_of_byte[end] - range.start;
    range.format.setForeground(QColor::fromRgba(run.color.to_argb32()));
    range.format.setFontUnderline(run.underline);
    formats.push_back(range);
    at = end;
  }
  if (at < text.size()) {
    QTextLayout::FormatRange range;
    range.start = offsets.utf16_of_byte[at];
    range.length = offsets.utf16_of_byte[text.size()] - range.start;
    range.format.setForeground(QColor::fromRgba(style.color.to_argb32()));
    formats.push_back(range);
  }
  line.layout_->setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  line.layout_->setTextOption(option);
  line.layout_->beginLayout();
  QTextLine qline = line.layout_->createLine();
  if (qline.isValid()) qline.setLineWidth(1e6);
  line.layout_->endLayout();

  const auto& metrics = text_system.metrics(style);
  line.ascent_ = static_cast<float>(metrics.ascent());
  line.descent_ = static_cast<float>(metrics.descent());
  line.width_ = qline.isValid() ? static_cast<float>(qline.naturalTextWidth()) : 0.f;
  int cursor = 0;
  for (;;) {
    // Bytes that are not UTF-8 may become more UTF-16 units in Qt than counted here.
    if (static_cast<std::size_t>(cursor) >= offsets.byte_of_utf16.size()) break;
    // The first pass stores an entry even for an empty text, which the back() after the loop
    // relies on.
    line.boundaries_.push_back(offsets.byte_of_utf16[static_cast<std::size_t>(cursor)]);
    line.xs_.push_back(qline.isValid() ? static_cast<float>(qline.cursorToX(cursor)) : 0.f);
    if (cursor >= qtext.size()) break;
    const int next = line.layout_->nextCursorPosition(cursor);
    // A position that does not advance would otherwise keep the loop running forever.
    if (next <= cursor) break;
    cursor = next;
  }
  line.xs_.back() = std::max(line.xs_.back(), line.width_);
  return line;
}

float ShapedLine::x_for_index(std::size_t index) const {
  // With boundaries 0, 2 and 6, index 1 finds the boundary at 2, and the same slot of `xs_` holds
  // its x.
  auto it = std::lower_bound(boundaries_.begin(), boundaries_.end(), index);
  if (it == boundaries_.end() || *it >= text_.size()) return width_;
  return xs_[static_cast<std::size_t>(it - boundaries_.begin())];
}

std::size_t ShapedLine::closest_index_for_x(float x) const {
  if (x <= 0 || boundaries_.empty()) return 0;
  if (x >= width_) return text_.size();
  // Each boundary is compared, since in right-to-left or mixed text x need not rise with the byte
  // offset. On a tie the earlier boundary wins.
  std::size_t best = 0;
  float best_distance = std::fabs(x - xs_[0]);
  for (std::size_t i = 1; i < xs_.size(); ++i) {
    const float d = std::fabs(x - xs_[i]);
    if (d < best_distance) best = i, best_distance = d;
  }
  return boundaries_[best];
}

void ShapedLine::paint(QPainter& painter, Point origin, float line_height) const {
  if (!layout_) return;
  // A line height of 20 with ascent 11 and descent 3 leaves 3 above the text; the value turns
  // negative when the font is taller than the line.
  const float top = (line_height - (ascent_ + descent_)) / 2;
  layout_->draw(&painter, QPointF(origin.x, origin.y + top));
}

}  // namespace kit
