// Small blocks of the home window's pages: the page's column, title, tab strip and scrolling
// body, the pager buttons of a past call, the day headings of call lists, the pill tabs, the
// green dot of a live call and a room's picture in place of its initials.
//
// Plain builders: each returns a finished element; the caller adds click handlers and tooltips.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

#include "apps/desktop/src/ui/icon.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::home {

// The column a room's or a past call's page fills the space beside the side panel with.
[[nodiscard]] kit::Element page_column();
// The page's title: large, bold, on one truncated line.
[[nodiscard]] kit::Element page_title(std::string text);
// The strip the page's pill tabs sit in, ruled below; the caller adds its margin above.
[[nodiscard]] kit::Element page_tabs();
// The body under the tabs, taking the rest of the height and scrolling; the caller adds the
// padding above and at the sides.
[[nodiscard]] kit::Element page_body(kit::ElementId id);

// The green dot of a call that is live.
[[nodiscard]] kit::Element live_dot();

// A 22 x 22 pager button. Disabled, it keeps no pointer and no hover and its icon is dimmed; the
// caller still decides whether a press does anything.
[[nodiscard]] kit::Element page_button(kit::ElementId id, ui::Icon icon, bool enabled);

// The heading of a section of a list (a day of the history).
[[nodiscard]] kit::Element section_label(std::string text);

// A tab with an optional count after its label (0 shows as "0"); the active one is light and
// underlined.
[[nodiscard]] kit::Element pill_button(kit::ElementId id, std::string label,
                                       std::optional<std::uint64_t> count, bool active);

// The room's picture as a circle of `size` when it has one, else `fallback` unchanged.
[[nodiscard]] kit::Element with_room_icon(const QImage* image, kit::Element fallback, float size);

}  // namespace orvix_desktop::home
