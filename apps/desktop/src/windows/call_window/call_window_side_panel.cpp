/*
 * Draws the side panel for the tab stored in the view: a shared header, then either the people
 * list with its data usage footer or the transcript. Clicks in the header only change that stored
 * tab and notify, and the next render draws the result. The transcript's list state and its
 * subscription are kept in the view from one render to the next, while the elements are built
 * afresh.
 */
#include "apps/desktop/src/windows/call_window/call_window_side_panel.h"

#include <fmt/format.h>

#include <algorithm>

#include "apps/desktop/src/state/call/transcript_rows.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/panel_pieces.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/transcript_line.h"
#include "apps/desktop/src/windows/call_window/room_link_box.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"

namespace orvix_desktop::call_window {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;

constexpr float kHeaderHeight = 42;

// The shared tab piece deals in small numbers, so the PanelTab values go in as std::uint8_t and
// the clicked one is cast back. The enum's values must therefore fit in eight bits.
kit::Element tab(const char* id, std::string label, PanelTab selected, PanelTab target,
                 kit::WeakEntity<Regular> view) {
  return ui::side_panel_tab(static_cast<std::uint8_t>(selected), id,
                            static_cast<std::uint8_t>(target), std::move(label),
                            [view](kit::App& app, std::uint8_t index) {
                              // The view is held weakly; a click after it has gone changes
                              // nothing.
                              app.update_weak(view, [index](Regular& v, kit::Context<Regular>& cx) {
                                v.panel_tab = static_cast<PanelTab>(index);
                                cx.notify();
                              });
                            })
      .text_size(sizes::kTextSm);
}

// The room link box comes first, then the local participant, then the members in the call's order,
// all in one scrolling area. Without the member_row hook only the link box shows.
kit::Element people_body(Regular& view, const call::Call& call, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  auto body = kit::div()
                  .id("panel-body")
                  .flex_1()
                  .min_h(0)
                  .overflow_y_scroll()
                  .px(sizes::kSpaceXl)
                  .pb(sizes::kSpace2xl)
                  .child(room_link_box(view, call, LinkBoxSize::Panel)
                             .mt(sizes::kSpaceLg)
                             .mb(sizes::kSpaceXs));
  // At most one of the two is true: asking needs a call with no transcriber, handing over needs
  // the transcriber to be this computer. While a transcript is starting and nobody transcribes
  // yet, both are false.
  const bool may_ask = !call.transcriber && !call.transcript_starting;
  const bool may_hand_over = call.transcriber && call.transcriber->is_local;
  if (view.hooks.member_row) {
    // Rows are numbered through the whole list: the local participant is 0 and the first member 1.
    std::size_t row = 0;
    body.child(view.hooks.member_row(app, view.call, call.me, row++, may_ask, may_hand_over));
    for (const auto& member : call.members) {
      body.child(view.hooks.member_row(app, view.call, member, row++, may_ask, may_hand_over));
    }
  }
  return body;
}

}  // namespace

// Any tab but People falls through to the transcript, Closed included, so the caller has to test
// for Closed before calling.
kit::Element render_side_panel(Regular& view, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(view.call);
  // The members do not include the local participant, hence the one more: three members read
  // "People 4".
  const std::size_t people = call.members.size() + 1;
  const auto weak_view = cx.weak_entity();
  // The empty growing piece between the tabs and the close button takes up the free width and
  // pushes the button to the right end.
  auto header =
      kit::div()
          .h(kHeaderHeight)
          .flex_none()
          .flex()
          .items_center()
          .gap(sizes::kSpace2xl)
          .pl(sizes::kSpace2xl)
          .pr(sizes::kSpaceSm)
          .border_widths({0, 0, sizes::kHairline, 0}, palette::kLine)
          .child(
              tab("tab-transcript", "Transcript", view.panel_tab, PanelTab::Transcript, weak_view))
          .child(tab("tab-people", fmt::format("People {}", people), view.panel_tab,
                     PanelTab::People, weak_view))
          .child(kit::div().flex_1())
          .child(ui::icon_button("close-panel", ui::Icon::X, sizes::kSmallIconButton)
                     .on_click([weak_view](const kit::ClickEvent&, kit::Window&, kit::App& app) {
                       app.update_weak(weak_view, [](Regular& v, kit::Context<Regular>& x) {
                         v.panel_tab = PanelTab::Closed;
                         x.notify();
                       });
                     }));
  auto panel = kit::div()
                   .w(call_window::kSidePanelWidth)
                   .flex_none()
                   .flex_col()
                   .bg(palette::kPanel)
                   .border_widths({0, 0, 0, sizes::kHairline}, palette::kLine)
                   .child(std::move(header));
  // Returning here means that opening People alone does not start following the transcript. The
  // footer does not shrink, so it stays in view under the scrolling list; its value is empty when
  // no usage hook is set.
  if (view.panel_tab == PanelTab::People) {
    return std::move(panel)
        .child(people_body(view, call, cx))
        .child(
            kit::div()
                .flex_none()
                .flex()
                .justify_between()
                .px(sizes::kSpaceXl)
                .py(sizes::kSpaceSm)
                .border_widths({sizes::kHairline, 0, 0, 0}, palette::kLine)
                .text_size(sizes::kTextXs)
                .text_color(palette::kTextMuted)
                .child("Your data usage")
                .child(kit::text(view.hooks.data_usage_text ? view.hooks.data_usage_text(app, call)
                                                            : std::string())));
  }

  const transcript::Transcript& transcript = app.read(call.transcript);
  // Entries without a line do not count, so a transcript that holds only such entries still gets
  // the hint.
  const bool any_line = std::any_of(transcript.entries.begin(), transcript.entries.end(),
                                    [](const auto& e) { return e.line.has_value(); });
  // The hint needs all three: nobody transcribing, nothing starting and no line so far. It is
  // added above the list, which is drawn in either case.
  if (!call.transcriber && !call.transcript_starting && !any_line) {
    panel.child(ui::notice(ui::Icon::Captions,
                           "Press Transcribe and what everyone says shows up here, between who "
                           "joined, shared and recorded.")
                    .mx(sizes::kSpaceXl)
                    .mt(sizes::kSpaceLg));
  }
  // From the first drawing of the tab, the list follows the Transcript's changes, so a late line
  // above leaves it where it was.
  if (!view.transcript_follow) {
    // The stored subscription also marks that following has begun, so it is set together with the
    // list state. Making a new list state on each render would lose the scroll position.
    call::FollowedList followed = call::follow_transcript_list(app, call.transcript);
    view.transcript_list_state = followed.list;
    view.transcript_follow = std::move(followed.subscription);
  }
  // The zero minimum height lets this area shrink to what the panel has left, so that a long list
  // scrolls instead of stretching the panel.
  return std::move(panel).child(
      kit::div()
          .flex_1()
          .min_h(0)
          .px(sizes::kSpaceXl)
          .pb(sizes::kSpaceLg)
          .child(ui::transcript_list(view.transcript_list_state,
                                     app.read(call.transcript).entries.size(),
                                     call::transcript_rows(app, call.transcript))
                     .size_full()));
}

}  // namespace orvix_desktop::call_window
