// The pages of the settings window and the pieces they share (page column, heading, intro,
// hint). Built from the view and the Shell's store at every render. Main thread.
#pragma once

#include <string>

#include "apps/desktop/src/windows/settings/settings_view.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::settings {

// A page: a column with 24 above (16 on the Call page) and 28 on the other sides.
[[nodiscard]] kit::Element page_column(float top);
[[nodiscard]] kit::Element heading(std::string text);
[[nodiscard]] kit::Element intro(std::string text);
// A line of small text in `colour` (notes, statuses, failures); a hint line is a faint one with a
// little space above.
[[nodiscard]] kit::Element small_text(std::string text, kit::Color colour);
[[nodiscard]] kit::Element hint_line(std::string text);

[[nodiscard]] kit::Element transcription_page(Settings& view, kit::Window& window,
                                              kit::Context<Settings>& cx);
[[nodiscard]] kit::Element call_page(Settings& view, const orvix_core::store::CallSettings& call,
                                     kit::Window& window, kit::Context<Settings>& cx);
[[nodiscard]] kit::Element recordings_page(const orvix_core::store::RecordingSettings& recording,
                                           kit::WeakEntity<Settings> view);
[[nodiscard]] kit::Element summaries_page(Settings& view, kit::Window& window,
                                          kit::Context<Settings>& cx);

}  // namespace orvix_desktop::settings
