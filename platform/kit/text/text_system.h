// Text shaping and measurement with Qt, in logical pixels at a fixed 96 dpi so that the same text
// measures the same on every machine (the UI font is bundled, see fonts.h).
//
// Main thread only (Qt's font machinery); needs a QGuiApplication. Keeps the fonts it made.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kit/foundation/geometry.h"
#include "platform/kit/style/style.h"
#include "platform/kit/text/line_image_cache.h"

namespace kit {

struct TextLine {
  QString text;     // the characters of the line, elided when it was cut
  float width = 0;  // natural advance
  int start = 0;    // UTF-16 offset of the line in the whole text
};

class TextSystem {
 public:
  TextSystem();

  [[nodiscard]] const QFont& font(const TextStyle& style) { return entry(style).font; }
  // Size of `text` in `style`, wrapped at `max_width` unless the style forbids wrapping.
  [[nodiscard]] Size measure(std::string_view text, const TextStyle& style,
                             std::optional<float> max_width);
  // Lines of `text` fitted into `width`; a no-wrap text with an ellipsis is elided to fit.
  [[nodiscard]] std::vector<TextLine> lines(std::string_view text, const TextStyle& style,
                                            float width);
  // Advance of a single line.
  [[nodiscard]] float advance(const QString& text, const TextStyle& style);

  // Metrics of the style's font at 96 dpi.
  [[nodiscard]] const QFontMetricsF& metrics(const TextStyle& style);
  // A shaped line, kept for the next frames (shaping is the costly part of a frame).
  [[nodiscard]] const QStaticText& shaped(const QString& text, const TextStyle& style);

  // A line drawn once into an image (premultiplied ARGB at `dpr`), kept for the next frames:
  // blitting it is cheaper than drawing its glyphs every frame. The lines not painted for the
  // longest go once all of them pass kLineImageBudget; the reference lasts until the next call.
  [[nodiscard]] const QImage& line_image(const QString& text, const TextStyle& style,
                                         std::uint32_t argb, double dpr);

  // The pixels of the line images kept.
  [[nodiscard]] std::size_t line_image_bytes() const { return line_images_.bytes(); }

  // The 96-dpi paint device fonts are measured against.
  [[nodiscard]] QPaintDevice* reference_device();

 private:
  static constexpr qsizetype kMaxCachedTexts = 4096;
  struct FontEntry {
    std::string family;
    float size;
    int weight;
    bool italic, underline;
    QFont font;
    std::unique_ptr<QFontMetricsF> metrics;
    QHash<QString, float> advances;
    QHash<QString, QStaticText> shaped;
  };
  FontEntry& entry(const TextStyle& style);
  [[nodiscard]] static QFont make_font(const TextStyle& style);

  QImage reference_;
  LineImageCache line_images_;  // by font, colour, dpr and text
  std::vector<std::unique_ptr<FontEntry>> fonts_;  // few: one per text style in use
};

}  // namespace kit
