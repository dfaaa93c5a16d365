/*
 * Draws the label and makes the builder that creates it on demand.
 */
#include "apps/desktop/src/ui/tooltip.h"

#include <memory>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

namespace {

constexpr float kTooltipPaddingX = 7;

}  // namespace

kit::Element Tooltip::render(kit::Window&, kit::Context<Tooltip>&) {
  return kit::div()
      .px(kTooltipPaddingX)
      .py(sizes::kSpace2xs)
      .rounded(sizes::kRadiusXs)
      .bg(palette::tooltip_face())
      .border(sizes::kHairline, palette::kThinBorder)
      .text_size(sizes::kText3xs)
      .text_color(palette::kText)
      .child(kit::text(text));
}

std::function<kit::AnyView(kit::Window&, kit::App&)> tooltip_builder(std::string text) {
  // Copies of the returned function share this one string; each view still gets its own copy.
  auto shared = std::make_shared<const std::string>(std::move(text));
  return [shared](kit::Window&, kit::App& app) {
    return kit::make_view(app.insert(Tooltip{*shared}));
  };
}

// Returns a reference, not a new element: when `element` is a temporary, the result has to be used
// within the same expression.
kit::Element&& with_tooltip(kit::Element&& element, std::string text) {
  return std::move(element).tooltip(tooltip_builder(std::move(text)));
}

}  // namespace orvix_desktop::ui
