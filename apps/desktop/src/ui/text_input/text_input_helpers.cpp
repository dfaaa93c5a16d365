/*
 * Filters and tests what users type into fields, and builds a text link. The text functions work
 * on bytes and keep no state.
 */
#include "apps/desktop/src/ui/text_input/text_input_helpers.h"

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "core/text/white_space.h"

namespace orvix_desktop::text_input {
namespace sizes = ui::sizes;

std::string digits_only(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    digits.push_back(c);
    if (digits.size() == kSignInCodeDigits) break;
  }
  return digits;
}

bool looks_like_email(std::string_view text) {
  const std::string_view t = orvix_core::text::trim_white_space(text);
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Tested at each byte offset, as a white space character can take several bytes; the ends are
    // already trimmed, so a hit lies inside.
    if (orvix_core::text::leading_space_bytes(t.substr(i)) > 0) return false;
  }
  const std::size_t at = t.find('@');
  // Must come before the next test: npos + 1 wraps to 0, and the full stop would be sought in the
  // whole text.
  if (at == std::string_view::npos || at == 0) return false;
  if (t.substr(at + 1).find('.') == std::string_view::npos) return false;
  return !t.ends_with('.');
}

std::string read_text_input(const TextInput& field) {
  return std::string(orvix_core::text::trim_white_space(*field.content));
}

kit::Element text_link(kit::ElementId id, std::string label, bool enabled) {
  kit::Element link =
      kit::div().id(std::move(id)).text_size(sizes::kTextSm).font_weight(500).whitespace_nowrap();
  if (enabled) {
    link.text_color(ui::palette::kBlue)
        .cursor_pointer()
        .hover(kit::StyleRefinement{}.with_opacity(0.8f));
  }
  return std::move(link).child(kit::text(std::move(label)));
}

}  // namespace orvix_desktop::text_input
