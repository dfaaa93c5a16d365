/*
 * Converts colours between packed integers, float channels and HSLA. Hue is a fraction of a full
 * turn, scaled to six sectors for the arithmetic in both directions.
 */
#include "platform/kit/style/color.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::uint32_t Color::to_argb32() const {
  auto byte = [](float v) {
    // Clamping keeps an out-of-range channel from spilling into its neighbour's bits; 0.5 gives
    // 127.5, rounded to 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
  };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

Color rgb(std::uint32_t hex) { return rgba(hex, 1); }

Color rgba(std::uint32_t hex, float alpha) {
  return {((hex >> 16) & 0xFF) / 255.f, ((hex >> 8) & 0xFF) / 255.f, (hex & 0xFF) / 255.f, alpha};
}

Color white(float alpha) { return {1, 1, 1, alpha}; }
Color black(float alpha) { return {0, 0, 0, alpha}; }

Color hsla(float h, float s, float l, float a) { return from_hsla({h, s, l, a}); }

Hsla to_hsla(const Color& c) {
  const float max = std::max({c.r, c.g, c.b});
  const float min = std::min({c.r, c.g, c.b});
  const float l = (max + min) / 2;
  const float d = max - min;
  float s = 0;
  // Black and white skip this, as their divisor would be zero; saturation stays 0.
  if (l > 0 && l < 1) s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
  float h = 0;
  if (d > 0) {
    if (max == c.r) {
      h = std::fmod((c.g - c.b) / d, 6.f);
      // Red with more blue than green comes out negative: (1, 0, 0.5) gives -0.5, wrapped to 5.5,
      // a hue of about 0.917.
      if (h < 0) h += 6;
    } else if (max == c.g) {
      h = (c.b - c.r) / d + 2;
    } else {
      h = (c.r - c.g) / d + 4;
    }
    h /= 6;
  }
  return {h, s, l, c.a};
}

Color from_hsla(const Hsla& c) {
  const float chroma = (1 - std::fabs(2 * c.l - 1)) * c.s;
  // Wraps a hue of 1 back to 0, so both ends are red.
  const float hp = std::fmod(c.h * 6, 6.f);
  const float x = chroma * (1 - std::fabs(std::fmod(hp, 2.f) - 1));
  float r = 0, g = 0, b = 0;
  if (hp < 1)
    r = chroma, g = x;
  else if (hp < 2)
    r = x, g = chroma;
  else if (hp < 3)
    g = chroma, b = x;
  else if (hp < 4)
    g = x, b = chroma;
  else if (hp < 5)
    r = x, b = chroma;
  else
    r = chroma, b = x;
  // Lifts all channels to the lightness: h 0.5, s 1, l 0.75 has chroma 0.5 and m 0.5, giving (0.5,
  // 1, 1).
  const float m = c.l - chroma / 2;
  return {r + m, g + m, b + m, c.a};
}

std::ostream& operator<<(std::ostream& os, const Color& c) {
  return os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace kit
