// Text shaping and measurement with Qt, in logical pixels at a fixed 96 dpi so that the same text
// measures the same on every machine (the UI font is bundled, see fonts.h).
//
// Main thread only (Qt's font machinery); needs a QGuiApplication. Keeps the fonts it made.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/geometry.h"
#include "platform/kit/style.h"

namespace kit {

struct TextLine {
  QString text;     // the characters of the line, elided when it was cut
  float width = 0;  // natural advance
  int start = 0;    // UTF-16 offset of the line in the whole text
};

class TextSystem {
 public:
  TextSystem();

  [[nodiscard]] QFont font(const TextStyle& style);
  // Size of `text` in `style`, wrapped at `max_width` unless the style forbids wrapping.
  [[nodiscard]] Size measure(std::string_view text, const TextStyle& style,
                             std::optional<float> max_width);
  // Lines of `text` fitted into `width`; a no-wrap text with an ellipsis is elided to fit.
  [[nodiscard]] std::vector<TextLine> lines(std::string_view text, const TextStyle& style,
                                            float width);
  // Advance of a single line.
  [[nodiscard]] float advance(const QString& text, const TextStyle& style);

  // The 96-dpi paint device fonts are measured against.
  [[nodiscard]] QPaintDevice* reference_device();

 private:
  QImage reference_;
};

}  // namespace kit
