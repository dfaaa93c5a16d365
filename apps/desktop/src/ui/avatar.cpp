/*
 * Derives a person's avatar from the name alone, with no stored state: one path picks the
 * initials, the other hashes the name to a hue and builds the gradient from it. Case mapping uses
 * the root locale in both, so the user's language settings don't change the result. The element
 * builder at the end joins the two.
 */
#include "apps/desktop/src/ui/avatar.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/ui/palette.h"

namespace orvix_desktop::ui {
namespace {

constexpr std::uint32_t kFnvOffsetBasis = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 16777619u;
constexpr std::uint32_t kEmptyNameHue = 61;
constexpr float kOneLetterBelow = 24;

// ICU replaces malformed UTF-8 with U+FFFD, so broken input still yields a text to work on.
icu::UnicodeString from_utf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string avatar_initials(std::string_view name, float side) {
  const icu::UnicodeString text = from_utf8(name);
  icu::UnicodeString firsts;
  int words = 0;
  bool in_word = false;
  // Steps by code point, not by UTF-16 unit, so a character outside the basic plane is never cut
  // in half. The walk ends once the second word has begun: "Ada King Byron" gives A and K.
  for (std::int32_t i = 0; i < text.length() && words < 2; i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (u_isUWhiteSpace(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
      firsts.append(c);
    }
  }
  // Full case mapping: a first letter whose upper case is two letters (ß) gives both.
  icu::UnicodeString initials;
  for (std::int32_t i = 0; i < firsts.length(); i = firsts.moveIndex32(i, 1)) {
    icu::UnicodeString one(firsts.char32At(i));
    initials.append(one.toUpper(icu::Locale::getRoot()));
  }
  // Cut after the upper-casing, so that ß, which becomes SS, still ends as one letter: S at side
  // 20, but SS at side 24.
  if (side < kOneLetterBelow && !initials.isEmpty()) {
    initials.truncate(initials.moveIndex32(0, 1));
  }
  return to_utf8(initials);
}

std::uint32_t avatar_hue(std::string_view name) {
  icu::UnicodeString text = from_utf8(name);
  const std::string lower = to_utf8(text.toLower(icu::Locale::getRoot()));
  // A name of spaces alone is not empty here: it is hashed like any other, though it has no
  // initials.
  if (lower.empty()) return kEmptyNameHue;
  std::uint32_t hash = kFnvOffsetBasis;
  for (const char c : lower) {
    // The cast matters where char is signed: a UTF-8 byte above 127 would otherwise be
    // sign-extended and change the upper bits of the hash. The multiplication wraps modulo 2^32 as
    // intended. "A" and "a" both hash to 0xe40c292c, which gives hue 340.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash % 360;
}

kit::LinearGradient avatar_gradient(std::string_view name) {
  const float hue = static_cast<float>(avatar_hue(name)) / 360.f;
  // Hues are fractions of a full turn here, so 0.08 is about 29 degrees, and fmod wraps past the
  // end: hue 340 is 0.944, and its neighbour is 0.024.
  const float second = std::min(std::fmod(hue + 0.08f, 1.f), 1.f);
  return {
      .angle = 135,
      .from = palette::avatar_light(std::min(hue, 1.f)),
      .from_stop = 0,
      .to = palette::avatar_deep(second),
      .to_stop = 1,
  };
}

// The lettering scales with the side: at 40 the text size is round(15.2) = 15.
kit::Element avatar(std::string_view name, float side) {
  return kit::div()
      .size(side)
      .flex_none()
      .rounded_full()
      .flex()
      .items_center()
      .justify_center()
      .bg_gradient(avatar_gradient(name))
      .text_size(std::round(side * 0.38f))
      .line_height(side)
      .font_weight(600)
      .text_color(palette::kWhite)
      .child(kit::text(avatar_initials(name, side)));
}

}  // namespace orvix_desktop::ui
