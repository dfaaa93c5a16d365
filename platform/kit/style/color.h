// Colours: sRGB with straight alpha, and the HSLA form the builders of the program use.
#pragma once

#include <cstdint>
#include <ostream>

namespace kit {

struct Hsla {
  float h = 0;  // 0..1
  float s = 0;  // 0..1
  float l = 0;  // 0..1
  float a = 1;  // 0..1
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// Channels 0..1, alpha not premultiplied.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  friend bool operator==(const Color&, const Color&) = default;

  [[nodiscard]] Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  [[nodiscard]] bool transparent() const { return a <= 0; }
  [[nodiscard]] std::uint32_t to_argb32() const;
};

// 0xRRGGBB, opaque.
[[nodiscard]] Color rgb(std::uint32_t hex);
// 0xRRGGBB with alpha 0..1.
[[nodiscard]] Color rgba(std::uint32_t hex, float alpha);
[[nodiscard]] Color hsla(float h, float s, float l, float a);
[[nodiscard]] Color white(float alpha = 1);
[[nodiscard]] Color black(float alpha = 1);
[[nodiscard]] Hsla to_hsla(const Color& c);
[[nodiscard]] Color from_hsla(const Hsla& c);

std::ostream& operator<<(std::ostream& os, const Color& c);

}  // namespace kit
