/*
 * Turns a TextStyle into a QFont and measures or breaks UTF-8 text with it, with one tiny image
 * standing for a 96 dpi device in every measurement. font() feeds advance(), and both feed
 * lines(), which fits text into a width. measure() first tries the paragraphs unwrapped and calls
 * lines() when the widest is over the limit, so a wrapped size comes from the same breaks.
 */
#include "platform/kit/text_system.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <cmath>

namespace kit {
namespace {

// 96 dpi expressed in dots per metre, as QImage stores it.
constexpr int kDotsPerMetre = 3780;

// Weights outside 100 to 900 are pulled to the nearer end: 950 becomes 900 and 0 becomes 100.
QFont::Weight qt_weight(int weight) {
  return static_cast<QFont::Weight>(std::clamp(weight, 100, 900));
}

}  // namespace

TextSystem::TextSystem() : reference_(1, 1, QImage::Format_ARGB32_Premultiplied) {
  // Left unset, the image would take its resolution from the system, and one point size could
  // measure differently on two machines.
  reference_.setDotsPerMeterX(kDotsPerMetre);
  reference_.setDotsPerMeterY(kDotsPerMetre);
}

QPaintDevice* TextSystem::reference_device() { return &reference_; }

// A size of 16 becomes 12 points, which the 96 dpi reference device turns back into 16 pixels.
QFont TextSystem::font(const TextStyle& style) {
  QFont font(QString::fromStdString(style.family));
  // Point sizes at 96 dpi give fractional pixel sizes (12.5 px) that setPixelSize cannot.
  font.setPointSizeF(style.size * 72.0 / 96.0);
  font.setWeight(qt_weight(style.weight));
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return font;
}

float TextSystem::advance(const QString& text, const TextStyle& style) {
  QFontMetricsF metrics(font(style), &reference_);
  return static_cast<float>(metrics.horizontalAdvance(text));
}

std::vector<TextLine> TextSystem::lines(std::string_view text, const TextStyle& style,
                                        float width) {
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::vector<TextLine> out;
  if (style.white_space == WhiteSpace::NoWrap) {
    // A no-wrap text stays one entry even when it holds newlines.
    TextLine line{qtext, advance(qtext, style), 0};
    // The slack of 0.01 px absorbs float rounding, so a text given exactly its own measured width
    // is not cut.
    if (style.overflow == TextOverflow::Ellipsis && line.width > width + 0.01f) {
      QFontMetricsF metrics(font(style), &reference_);
      line.text = metrics.elidedText(qtext, Qt::ElideRight, width);
      line.width = static_cast<float>(metrics.horizontalAdvance(line.text));
    }
    out.push_back(std::move(line));
    return out;
  }
  // Paragraph by paragraph; a paragraph that fits stays one line, whatever the shaper's rounding.
  int start = 0;
  for (const QString& paragraph : qtext.split(u'\n')) {
    const float natural = advance(paragraph, style);
    if (natural <= width + 0.01f) {
      out.push_back({paragraph, natural, start});
    } else {
      QTextLayout layout(paragraph, font(style), &reference_);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // A negative width counts as 0.
        line.setLineWidth(std::max(0.f, width));
        QString part = paragraph.mid(line.textStart(), line.textLength());
        while (part.endsWith(u' ')) part.chop(1);
        // textStart() counts within the paragraph, so `start` is added to get the offset in the
        // whole text.
        out.push_back(
            {part, static_cast<float>(line.naturalTextWidth()), start + line.textStart()});
      }
      layout.endLayout();
    }
    // The extra 1 is the newline that split() took out: in "ab\ncd" the second paragraph starts at
    // 3.
    start += static_cast<int>(paragraph.size()) + 1;
  }
  if (out.empty()) out.push_back({QString(), 0, 0});
  return out;
}

Size TextSystem::measure(std::string_view text, const TextStyle& style,
                         std::optional<float> max_width) {
  const float line_height = style.line_height_px();
  if (style.white_space == WhiteSpace::NoWrap) {
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return {advance(qtext, style), line_height};
  }
  // One line per paragraph when that fits; wrapping only when it does not.
  float widest = 0;
  int count = 0;
  std::string_view rest = text;
  for (;;) {
    const auto nl = rest.find('\n');
    // In the last paragraph nl is npos and substr() takes all that remains. Empty text passes here
    // once too, so it measures one line high.
    const auto piece = rest.substr(0, nl);
    widest = std::max(
        widest,
        advance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())), style));
    ++count;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (!max_width || widest <= *max_width) return {widest, static_cast<float>(count) * line_height};
  const auto wrapped = lines(text, style, *max_width);
  widest = 0;
  for (const auto& l : wrapped) widest = std::max(widest, l.width);
  return {widest, static_cast<float>(wrapped.size()) * line_height};
}

}  // namespace kit
