// Small helpers of the windows that own text fields: the sign-in code filter, the e-mail
// plausibility test, the trimmed read of a field and the sign-in window's text links.
// Pure except text_link, which only builds an element. Main thread for the field read.
#pragma once

#include <string>
#include <string_view>

#include "apps/desktop/src/ui/text_input/text_input.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::text_input {

// Most digits a sign-in code has.
inline constexpr std::size_t kSignInCodeDigits = 6;

// The ASCII digits of `text` in order, at most six; everything else (also digits of other
// scripts) is dropped.
[[nodiscard]] std::string digits_only(std::string_view text);

// Whether `text` is plausible as an e-mail address: trimmed, no white space inside, an at sign
// after at least one character, and a full stop after it that does not end the text.
[[nodiscard]] bool looks_like_email(std::string_view text);

// The field's text without leading and trailing white space.
[[nodiscard]] std::string read_text_input(const TextInput& field);

// A one-line text link (12.5 px, weight 500); when enabled blue, with a pointing hand and a
// lighter look while hovered. The caller adds the click handler when it is enabled.
[[nodiscard]] kit::Element text_link(kit::ElementId id, std::string label, bool enabled);

}  // namespace orvix_desktop::text_input
