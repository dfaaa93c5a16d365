#include "platform/kit/text/text_system.h"

#include "platform/kit/text/fonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <cstdint>

namespace kit {
namespace {

// 96 dpi expressed in dots per metre, as QImage stores it.
constexpr int kDotsPerMetre = 3780;

QFont::Weight qt_weight(int weight) {
  return static_cast<QFont::Weight>(std::clamp(weight, 100, 900));
}

}  // namespace

TextSystem::TextSystem() : reference_(1, 1, QImage::Format_ARGB32_Premultiplied) {
  reference_.setDotsPerMeterX(kDotsPerMetre);
  reference_.setDotsPerMeterY(kDotsPerMetre);
}

QPaintDevice* TextSystem::reference_device() { return &reference_; }

QFont TextSystem::make_font(const TextStyle& style) {
  // The UI font may still be registering (fonts.h): a font made before would be the system's.
  wait_for_ui_fonts();
  QFont font(QString::fromStdString(style.family));
  // Point sizes at 96 dpi give fractional pixel sizes (12.5 px) that setPixelSize cannot.
  font.setPointSizeF(style.size * 72.0 / 96.0);
  font.setWeight(qt_weight(style.weight));
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  // Windows are painted straight into the window system's image, where Qt would otherwise give
  // an opaque window's text the screen's subpixel colours: text looks the same in every window
  // and in pictures of it.
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  return font;
}

TextSystem::FontEntry& TextSystem::entry(const TextStyle& style) {
  for (auto& e : fonts_) {
    if (e->size == style.size && e->weight == style.weight && e->italic == style.italic &&
        e->underline == style.underline && e->family == style.family) {
      return *e;
    }
  }
  auto e = std::make_unique<FontEntry>();
  e->family = style.family;
  e->size = style.size;
  e->weight = style.weight;
  e->italic = style.italic;
  e->underline = style.underline;
  e->font = make_font(style);
  e->metrics = std::make_unique<QFontMetricsF>(e->font, &reference_);
  fonts_.push_back(std::move(e));
  return *fonts_.back();
}

const QFontMetricsF& TextSystem::metrics(const TextStyle& style) { return *entry(style).metrics; }

float TextSystem::advance(const QString& text, const TextStyle& style) {
  FontEntry& e = entry(style);
  if (auto it = e.advances.constFind(text); it != e.advances.constEnd()) return *it;
  if (e.advances.size() >= kMaxCachedTexts) e.advances.clear();
  const auto width = static_cast<float>(e.metrics->horizontalAdvance(text));
  e.advances.insert(text, width);
  return width;
}

const QStaticText& TextSystem::shaped(const QString& text, const TextStyle& style) {
  FontEntry& e = entry(style);
  if (auto it = e.shaped.find(text); it != e.shaped.end()) return *it;
  if (e.shaped.size() >= kMaxCachedTexts) e.shaped.clear();
  QStaticText shaped(text);
  shaped.setTextFormat(Qt::PlainText);
  shaped.setPerformanceHint(QStaticText::AggressiveCaching);
  shaped.prepare(QTransform(), e.font);
  return *e.shaped.insert(text, shaped);
}

std::vector<TextLine> TextSystem::lines(std::string_view text, const TextStyle& style,
                                        float width) {
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::vector<TextLine> out;
  if (style.white_space == WhiteSpace::NoWrap) {
    TextLine line{qtext, advance(qtext, style), 0};
    if (style.overflow == TextOverflow::Ellipsis && line.width > width + 0.01f) {
      line.text = metrics(style).elidedText(qtext, Qt::ElideRight, width);
      line.width = advance(line.text, style);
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
      QTextLayout layout(paragraph, entry(style).font, &reference_);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(0.f, width));
        QString part = paragraph.mid(line.textStart(), line.textLength());
        while (part.endsWith(u' ')) part.chop(1);
        out.push_back(
            {part, static_cast<float>(line.naturalTextWidth()), start + line.textStart()});
      }
      layout.endLayout();
    }
    start += static_cast<int>(paragraph.size()) + 1;
  }
  if (out.empty()) out.push_back({QString(), 0, 0});
  return out;
}

const QImage& TextSystem::line_image(const QString& text, const TextStyle& style,
                                     std::uint32_t argb, double dpr) {
  FontEntry& e = entry(style);
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&e)) + '|' +
                    std::to_string(argb) + '|' + std::to_string(dpr) + '|' + text.toStdString();
  if (const QImage* kept = line_images_.find(key)) return *kept;
  const float line_height = style.line_height_px();
  const float width = advance(text, style);
  // A pixel of room on each side for glyphs that overhang their advance.
  QImage image(static_cast<int>(std::ceil((width + 4) * dpr)),
               static_cast<int>(std::ceil(line_height * dpr)), QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(reference_.dotsPerMeterX());
  image.setDotsPerMeterY(reference_.dotsPerMeterY());
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(e.font);
    painter.setPen(QColor::fromRgba(argb));
    const float top =
        (line_height - static_cast<float>(e.metrics->ascent() + e.metrics->descent())) / 2;
    painter.drawStaticText(QPointF(2, top), shaped(text, style));
  }
  // The image a painter drew into keeps that painter's engine, about half again its pixels;
  // the copy kept has none.
  return line_images_.add(std::move(key), image.copy());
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
