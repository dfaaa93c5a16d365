/*
 * Builds the small controls that the settings pages share: tabs, switch rows, pills, chips, choice
 * marks and framed text fields. None of them holds state: a page passes in the current value, the
 * control draws it, and a click changes the settings or the view elsewhere, so the new look comes
 * with the next build of the page. The plain builders (chip, choice_pill, control_and_label,
 * choice_mark, toggle_switch) have no click handler; the others, or the page itself, add one.
 */
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/field_frame.h"

#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/provider_setup.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;

constexpr float kSwitchRowPaddingY = 9;
constexpr float kSwitchTop = 1;  // sets the switch level with the label's first line
// The round mark of a choice, with the dot of a chosen one.
constexpr float kChoiceMarkSize = 16;
constexpr float kChoiceMarkBorder = 2;
constexpr float kChoiceDot = 6;
// The on/off switch's track and knob.
constexpr float kSwitchWidth = 30;
// The height of 18 less the knob's 14 leaves 4, shared by the track's padding above and below.
// Change these sizes together with that padding.
constexpr float kSwitchHeight = 18;
constexpr float kSwitchKnob = 14;
constexpr float kFieldHeight = 32;
constexpr float kChipIconGap = 5;

}  // namespace

// `shown` is the tab now open and `value` the one this button opens; the button is drawn as
// selected when they are equal.
kit::Element tab_button(shell::SettingsTab shown, kit::ElementId id, shell::SettingsTab value,
                        std::string label, kit::WeakEntity<Settings> view) {
  auto tab = kit::div()
                 .id(std::move(id))
                 .h(sizes::kChipHeight)
                 .px(sizes::kSpaceLg)
                 .flex()
                 .flex_row()
                 .items_center()
                 .rounded(sizes::kRadiusSm)
                 .cursor_pointer()
                 .text_size(sizes::kTextSm)
                 .font_weight(500);
  // The open tab gets a raised background and no hover style, as it already has the full text
  // colour that hovering gives the others.
  if (shown == value) {
    std::move(tab).bg(palette::kRaised).text_color(palette::kText);
  } else {
    std::move(tab)
        .text_color(palette::kTextMuted)
        .hover(kit::StyleRefinement().text(palette::kText));
  }
  std::move(tab).child(kit::text(std::move(label)));
  // The handle is weak, so a click that comes after the window has closed does nothing.
  std::move(tab).on_click([view = std::move(view), value](const kit::ClickEvent&, kit::Window&,
                                                          kit::App& app) {
    (void)app.update_weak(
        view, [&](Settings& v, kit::Context<Settings>& cx) { select_settings_tab(v, value, cx); });
  });
  return tab;
}

// `current` only sets how the switch is drawn; a click anywhere on the row, text included, flips
// the flag through the app.
kit::Element switch_row(kit::ElementId id, bool current, std::string label, std::string description,
                        CallFlag flag) {
  // The text column takes the remaining width, and its minimum width of 0 lets a long description
  // shrink to fit instead of pushing the row wider.
  return kit::div()
      .id(std::move(id))
      .py(kSwitchRowPaddingY)
      .flex()
      .flex_row()
      .items_start()
      .gap(sizes::kSpaceMd)
      .cursor_pointer()
      .child(kit::div().pt(kSwitchTop).child(toggle_switch(current)))
      .child(kit::div()
                 .flex_1()
                 .min_w(0)
                 .flex_col()
                 .child(kit::text(std::move(label)))
                 .child(kit::div()
                            .mt(sizes::kSpace3xs)
                            .text_size(sizes::kTextXs)
                            .text_color(palette::kTextMuted)
                            .child(kit::text(std::move(description)))))
      .on_click(ui::app_on_click([flag](kit::App& app) { flip_call_flag(app, flag); }));
}

// Gives the shape, the pointer and the hover fade only. Colours, content and the click are left to
// the caller.
kit::Element chip(kit::ElementId id, float padding) {
  return kit::div()
      .id(std::move(id))
      .h(sizes::kChipHeight)
      .px(padding)
      .flex()
      .flex_row()
      .items_center()
      .rounded_full()
      .text_size(sizes::kTextXs)
      .cursor_pointer()
      .hover(kit::StyleRefinement().with_opacity(0.88f));
}

// Puts the id and pointer on the row around both parts, so that a handler added by the caller
// covers the label too.
kit::Element control_and_label(kit::ElementId id, kit::Element control, kit::Element label) {
  return kit::div()
      .id(std::move(id))
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceMd)
      .cursor_pointer()
      .child(std::move(control))
      .child(std::move(label));
}

kit::Element choice_mark(bool chosen) {
  auto mark = kit::div()
                  .size(kChoiceMarkSize)
                  .flex_none()
                  .rounded_full()
                  .border(kChoiceMarkBorder, chosen ? palette::kBlue : palette::kTextFaint)
                  .flex()
                  .items_center()
                  .justify_center();
  // The ring is drawn either way, so the mark keeps its size and the row does not shift when the
  // choice changes.
  if (chosen) std::move(mark).child(kit::div().size(kChoiceDot).rounded_full().bg(palette::kBlue));
  return mark;
}

kit::Element choice_pill(bool current, kit::ElementId id, std::string label, bool value) {
  // With current false, the pill for false is selected and the one for true is not, so a pair
  // built with both values has exactly one selected.
  const bool selected = current == value;
  return chip(std::move(id), sizes::kSpaceMd)
      .bg(selected ? palette::kText : palette::kSurface)
      .text_color(selected ? palette::kInk : palette::kText)
      .child(kit::text(std::move(label)));
}

kit::Element screen_first_pill(bool current, kit::ElementId id, std::string label, bool value) {
  // The click passes the pill's own value and does not flip the setting, so pressing the selected
  // pill asks for the same choice again.
  return choice_pill(current, std::move(id), std::move(label), value)
      .on_click(ui::app_on_click([value](kit::App& app) { choose_screen_first(app, value); }));
}

kit::Element bubble_each_pill(bool current, kit::ElementId id, std::string label, bool value) {
  return choice_pill(current, std::move(id), std::move(label), value)
      .on_click(ui::app_on_click([value](kit::App& app) { choose_bubble_each(app, value); }));
}

// Drawing only. The knob is the track's single child and is placed by justification: at the end
// when on, at the start when off, with no offset to compute.
kit::Element toggle_switch(bool on) {
  auto track = kit::div()
                   .w(kSwitchWidth)
                   .h(kSwitchHeight)
                   .flex_none()
                   .p(sizes::kSpace3xs)
                   .rounded_full()
                   .flex()
                   .flex_row()
                   .bg(on ? palette::kBlue : palette::kRaised);
  if (on) {
    std::move(track).justify_end();
  } else {
    std::move(track).justify_start();
  }
  return std::move(track).child(kit::div().size(kSwitchKnob).rounded_full().bg(palette::kKnobIcon));
}

kit::Element text_field_frame(const kit::Entity<text_input::TextInput>& field, kit::Window& window,
                              kit::App& app) {
  // Fills what is left of its row and may shrink below the text's width, so a long key or address
  // does not widen the card.
  return ui::field_frame(kFieldHeight, sizes::kSpaceMd, sizes::kRadiusMd)
      .flex_1()
      .min_w(0)
      .child(text_input::text_input_element(field, window, app));
}

std::vector<kit::Element> connect_chips(
    std::span<const orvix_core::store::ConnectedProvider> connected,
    kit::WeakEntity<Settings> view) {
  std::vector<kit::Element> chips;
  // Gives one chip for each provider not yet connected, and an empty vector when there is none.
  // `connected` is read only while the chips are built.
  for (const auto* row : unconnected_providers(connected)) {
    // The id is made from the provider's, such as "connect-custom", so chips side by side stay
    // distinct. The view handle is copied, not moved, because the next round needs it again. The
    // click handler keeps the row pointer, so the row must outlive the chip.
    chips.push_back(
        chip(kit::ElementId("connect-" + std::string(row->id)), sizes::kSpaceMd)
            .gap(kChipIconGap)
            .bg(palette::kSurface)
            .text_color(palette::kText)
            .child(ui::icon(ui::Icon::Plus, sizes::kIconXs, palette::kTextMuted))
            .child(kit::text(std::string(row->label)))
            .on_click(ui::update_on_click(view, [row](Settings& v, kit::Context<Settings>& cx) {
              settings::connect_provider(v, *row, cx);
            })));
  }
  return chips;
}

}  // namespace orvix_desktop::settings
