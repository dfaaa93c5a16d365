// The one look of the small account windows (sign-in, onboarding): 400 x 500, a centred column
// on the dark background, the title, the secondary line, the field box and the footer.
#pragma once

#include <string>

#include "platform/kit/elements/element.h"
#include "platform/kit/window_system/window_system.h"

namespace orvix_desktop::sign_in {

// The picture or face at the top of every account window, and the icon inside a face with no
// picture; the gap above the field or the code boxes.
inline constexpr float kFaceSize = 84;
inline constexpr float kFaceIconSize = 34;
inline constexpr float kFieldGap = 22;

// A normal window of 400 x 500 centred on the main display, kept at that size.
[[nodiscard]] kit::WindowOptions account_window_options(std::string title);

// The root: fills the window; a column centred horizontally, padding 64 / 40 / 22.
[[nodiscard]] kit::Element account_window_root();
// 19 px bold, 18 above and 6 below.
[[nodiscard]] kit::Element account_title(std::string text);
// Secondary text, full width, centred.
[[nodiscard]] kit::Element account_subtitle(std::string text);
// The text field's box: full width, 38 high, rounded, with a blue border.
[[nodiscard]] kit::Element account_field_box(kit::Element field);
// The button row under the field: 38 high, content centred, dimmed when disabled.
[[nodiscard]] kit::Element account_button_row(kit::Element button, bool enabled);
// Takes the remaining height.
[[nodiscard]] kit::Element account_spacer();
// 12 px, faint.
[[nodiscard]] kit::Element account_footer(std::string text);

}  // namespace orvix_desktop::sign_in
