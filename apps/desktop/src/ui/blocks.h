// Shared blocks of the windows: the empty-state block, hint notices, pill labels, the divider
// row, rings, count badges and the headings and paragraphs of the room-access pages.
#pragma once

#include <cstdint>
#include <string>

#include "apps/desktop/src/ui/icon.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// A centred column filling its parent: the icon on a tile, a heading and a short body.
[[nodiscard]] kit::Element empty_state(Icon icon, std::string heading, std::string body);
// A hint on a dark tile: an icon and a text that wraps.
[[nodiscard]] kit::Element notice(Icon icon, std::string text);
// A one-line pill label in the given colours (the call window's status line).
[[nodiscard]] kit::Element prompt_card(std::string text, kit::Color ink, kit::Color face);
[[nodiscard]] kit::Element prompt_card_body(std::string text, kit::Color ink, kit::Hsla face);
// A full-width divider: a line, the icon and text, a line.
[[nodiscard]] kit::Element timeline_row(Icon icon, std::string text);
// A ring covering its positioned parent, for a parent with corner `radius`.
[[nodiscard]] kit::Element ring_overlay(float radius, float width, kit::Color colour);
// An icon and a count, green while active.
[[nodiscard]] kit::Element count_badge(kit::ElementId id, Icon icon, std::uint64_t count,
                                       bool active);
// A paragraph and a section heading of the room-access pages.
[[nodiscard]] kit::Element access_paragraph(std::string text);
[[nodiscard]] kit::Element access_section(std::string title);

}  // namespace orvix_desktop::ui
