// The frame a one-line text field sits in, for the forms of any window.
#pragma once

#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// `height` high with `padding` at each side and corners of `radius`: the field colour inside a
// hairline edge, the content in a row centred across. The caller adds the width and the field.
[[nodiscard]] kit::Element field_frame(float height, float padding, float radius);

}  // namespace orvix_desktop::ui
