/*
 * Builds the frame around the widget's panel and works out how tall it must be. The height is
 * computed from the summary alone and passed back in by the caller, while the content is built
 * separately for the panel's kind. The two have to agree, because the card has a fixed height and
 * hides what overflows it. A change to a card's rows or line heights therefore needs the matching
 * change in the height formulas.
 */
#include "apps/desktop/src/windows/widget/panel/panel_frame.h"

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/panel/panel_contents.h"

namespace orvix_desktop::widget {
namespace {
namespace sizes = ui::sizes;

constexpr float kCardRadius = 16;
constexpr float kMoreCardWidth = 216;
constexpr float kPeopleCardWidth = 252;

using Kind = PanelMode::Kind;

// These kinds get a radius of half their height, so a 38-high card has fully round ends at 19. The
// others keep the fixed radius.
bool pill_shaped(Kind kind) {
  return kind == Kind::MemberCard || kind == Kind::Recording || kind == Kind::Captions ||
         kind == Kind::MuteHint;
}

kit::Element content_of(const WidgetView& view, const PanelMode& panel,
                        const WidgetSummary& summary, kit::App& app) {
  switch (panel.kind) {
    case Kind::More:
      return more_panel(view, app);
    case Kind::People:
      return people_panel(view, summary, app);
    case Kind::MemberCard:
      return member_card(view, summary, panel.identity, app);
    case Kind::Recording:
      return recording_card(view, app);
    case Kind::TranscribeChooser:
      return transcribe_chooser(view, summary.chooser_lines, app);
    case Kind::Captions:
      return captions_card(view, app);
    case Kind::TranscriptAsk:
      return transcript_ask_card(view, app);
    case Kind::Poke:
      return poke_card(view, app);
    case Kind::MuteHint:
      return mute_hint_card(view, summary.hint_lines, app);
  }
  // Reached only by a kind value outside the cases above; it gives an empty card.
  return kit::div();
}

}  // namespace

float panel_card_height(const PanelMode& panel, const WidgetSummary& summary) {
  switch (panel.kind) {
    case Kind::More: {
      const float t = summary.offer_transcript ? 1 : 0;
      const float r = summary.offer_record ? 1 : 0;
      const float h = summary.on_hold ? 1 : 0;
      // Each offer adds a 34-high row, but the extra 9 is added once even when both are offered.
      // With both offers and no held call this is 62 + 34 * 6 + 9 + 2 = 277; a held call makes it
      // 320.
      return 62 + 34 * (4 + t + r) + 9 * std::max(t, r) + 43 * h + 2;
    }
    case Kind::People: {
      const std::size_t n = summary.others.size();
      // Rounds up to rows of four tiles and keeps at least one row when nobody is left over. Five
      // people give (5 + 3) / 4 = 2 rows and a height of 104 + 28 + 8 + 10 + 2 = 152.
      const float r = static_cast<float>(std::max<std::size_t>(1, (n + 3) / 4));
      return 52 * r + 28 + 8 * (r - 1) + 10 + 2;
    }
    case Kind::MemberCard:
      return 30;
    case Kind::Recording:
    case Kind::Captions:
      return 38;
    case Kind::TranscribeChooser:
      // The 70 covers a heading of one line; three lines make 100.
      return 70 + kHintLineHeight * static_cast<float>(summary.chooser_lines - 1);
    case Kind::TranscriptAsk:
    case Kind::Poke:
      return 70;
    case Kind::MuteHint:
      // Must follow the line count and action used by `mute_hint_card`. Two lines without an
      // action make 30 + 15 = 45.
      return (summary.hint_has_action ? 38 : 30) +
             kHintLineHeight * static_cast<float>(summary.hint_lines - 1);
  }
  return 30;
}

kit::Element render_capsule_panel(const WidgetView& view, const PanelMode& panel,
                                  const WidgetSummary& summary, float height, bool horizontal,
                                  kit::App& app) {
  auto card = kit::div()
                  .id("card")
                  .flex_none()
                  .h(height)
                  .max_w(kit::Length::percent(100))
                  .overflow_hidden()
                  .bg(ui::palette::kWidgetCard)
                  .border(sizes::kHairline, ui::palette::kCardBorder)
                  .rounded(pill_shaped(panel.kind) ? height / 2 : kCardRadius)
                  .flex()
                  .flex_col()
                  .justify_center()
                  // A press inside the card is the card's: the widget body under it would close
                  // the card on the press, and the click would then find no row to land on.
                  .on_mouse_down(kit::MouseButton::Left, stop_press());
  // Only these two kinds have a set width; the rest take their content's width, up to the full
  // width available.
  if (panel.kind == Kind::More) card.w(kMoreCardWidth);
  if (panel.kind == Kind::People) card.w(kPeopleCardWidth);
  card.child(content_of(view, panel, summary, app));

  auto wrapper = kit::div().flex_none();
  if (horizontal) {
    // The wrapper is taller than the card by `kSpaceSm`, which leaves a gap on one side of it.
    // With `panel_at_start` the card sits at the top and the gap falls below; otherwise the gap is
    // above.
    wrapper.w_full().h(height + sizes::kSpaceSm).flex().flex_row();
    if (panel.kind == Kind::MemberCard) {
      wrapper.justify_center();
    } else {
      wrapper.justify_end();
    }
    if (view.panel_at_start) {
      wrapper.items_start();
    } else {
      wrapper.items_end();
    }
  } else {
    // Beside an upright pill the wrapper adds no gap or alignment of its own and only limits the
    // width.
    wrapper.max_w(kit::Length::percent(100));
  }
  return std::move(wrapper).child(std::move(card));
}

}  // namespace orvix_desktop::widget
