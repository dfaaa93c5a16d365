/*
 * Draws the side panel: a header with two tabs and a close button, then the body of the chosen
 * tab. Clicks change only `panel_tab` on the view, through a weak handle, and ask for a new
 * render, which then picks the other body. The People body is made of the link row and the rows
 * that the `member_row` hook builds. The transcript body sets up its list following the first time
 * it is drawn and keeps the result in the view for later renders.
 */
#include "apps/desktop/src/windows/call_window/side_panel.h"

#include <fmt/format.h>

#include <algorithm>

#include "apps/desktop/src/ui/panel_pieces.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/state/call/transcript_rows.h"
#include "apps/desktop/src/ui/transcript_line.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/windows/call_window/colours.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"

namespace orvix_desktop::call_window {
namespace {

namespace colours = call_window::colours;

// Builds one header tab. The shared tab piece works with plain numbers, so both PanelTab values go
// in as std::uint8_t and the number handed to the callback is cast back. The enum's values must
// therefore stay within that type.
kit::Element tab(const char* id, std::string label, PanelTab selected, PanelTab target,
                 kit::WeakEntity<Regular> view) {
  return call::side_panel_tab(static_cast<std::uint8_t>(selected), id,
                              static_cast<std::uint8_t>(target), std::move(label),
                              [view](kit::App& app, std::uint8_t index) {
                                // The view is held weakly, so a tab's handler doesn't keep the
                                // view alive.
                                app.update_weak(view,
                                                [index](Regular& v, kit::Context<Regular>& cx) {
                                                  v.panel_tab = static_cast<PanelTab>(index);
                                                  cx.notify();
                                                });
                              })
      .text_size(12.5f);
}

// Builds the scrolling body of the People tab. The hooks and the call handle are copied into the
// click handler, because it runs after the references used in this render are done with.
kit::Element people_body(Regular& view, const call::Call& call, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const bool copied = call.link_copied_at.has_value();
  const std::string link = view.hooks.room_link ? view.hooks.room_link(call) : "";
  auto body =
      kit::div()
          .id("panel-body")
          .flex_1()
          .min_h(0)
          .overflow_y_scroll()
          .px(14)
          .pb(16)
          .child(kit::div()
                     .mt(12)
                     .mb(6)
                     .h(34)
                     .pl(10)
                     .pr(4)
                     .flex()
                     .items_center()
                     .gap(8)
                     .rounded(9)
                     .bg(colours::kTileBackground)
                     .text_size(12)
                     .text_color(colours::kMutedText)
                     .child(call::style_text_preset(
                         kit::div().flex_1().min_w(0).child(kit::text(link))))
                     .child(ui::button("copy-link", copied ? "Copied" : "Copy",
                                       copied ? ui::Icon::Check : ui::Icon::Copy,
                                       ui::ButtonStyle::Primary, true)
                                .on_click([hook = view.hooks.copy_link, c = view.call](
                                              const kit::ClickEvent&, kit::Window&, kit::App& app) {
                                  if (hook) hook(app, c);
                                })));
  // Both flags are worked out once and passed to each row. They can't both be true: asking needs
  // no transcriber and none starting, while handing over needs a transcriber, and it must be the
  // local user. While a transcript is starting and nobody transcribes yet, both are false.
  const bool may_ask = !call.transcriber && !call.transcript_starting;
  const bool may_hand_over = call.transcriber && call.transcriber->is_local;
  if (view.hooks.member_row) {
    // The user isn't in `call.members`, so `me` is added first as row 0 and the members follow
    // from row 1. With two members the rows are 0, 1 and 2.
    std::size_t row = 0;
    body.child(view.hooks.member_row(app, view.call, call.me, row++, may_ask, may_hand_over));
    for (const auto& member : call.members) {
      body.child(view.hooks.member_row(app, view.call, member, row++, may_ask, may_hand_over));
    }
  }
  return body;
}

}  // namespace

// Puts the panel together for the tab that is open. Every value other than People ends in the
// transcript body, Closed included, so the caller decides whether the panel is drawn at all.
kit::Element render_side_panel(Regular& view, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(view.call);
  // One is added for the user, who is kept apart from the members: three members give "People 4".
  const std::size_t people = call.members.size() + 1;
  const auto weak_view = cx.weak_entity();
  auto header =
      kit::div()
          .h(42)
          .flex_none()
          .flex()
          .items_center()
          .gap(16)
          .pl(16)
          .pr(8)
          .border_widths({0, 0, 1, 0}, colours::kPanelLine)
          .child(
              tab("tab-transcript", "Transcript", view.panel_tab, PanelTab::Transcript, weak_view))
          .child(tab("tab-people", fmt::format("People {}", people), view.panel_tab,
                     PanelTab::People, weak_view))
          .child(kit::div().flex_1())
          .child(ui::icon_button("close-panel", ui::Icon::X, 26)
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
                   .bg(colours::kPanelBackground)
                   .border_widths({0, 0, 0, 1}, colours::kPanelLine)
                   .child(std::move(header));
  // The People tab returns here, so opening it alone never sets up the transcript's list following
  // below.
  if (view.panel_tab == PanelTab::People) {
    return std::move(panel)
        .child(people_body(view, call, cx))
        .child(
            kit::div()
                .flex_none()
                .flex()
                .justify_between()
                .px(14)
                .py(8)
                .border_widths({1, 0, 0, 0}, colours::kPanelLine)
                .text_size(12)
                .text_color(colours::kMutedText)
                .child("Your data usage")
                .child(kit::text(view.hooks.data_usage_text ? view.hooks.data_usage_text(app, call)
                                                            : std::string())));
  }

  const transcript::Transcript& transcript = app.read(call.transcript);
  // Entries without a line don't count as something said. A transcript that holds only such
  // entries still gets the hint, as long as nobody transcribes and no transcript is starting.
  const bool any_line = std::any_of(transcript.entries.begin(), transcript.entries.end(),
                                    [](const auto& e) { return e.line.has_value(); });
  if (!call.transcriber && !call.transcript_starting && !any_line) {
    panel.child(ui::notice(ui::Icon::Captions,
                           "Press Transcribe and what everyone says shows up here, between who "
                           "joined, shared and recorded.")
                    .mx(14)
                    .mt(12));
  }
  // From the first drawing of the tab, the list follows the Transcript's changes, so a late line
  // above leaves it where it was.
  if (!view.transcript_follow) {
    // The new list state replaces the view's initial one, and the list below draws from it. The
    // stored subscription also marks this step as done; without it each render would start over
    // with a fresh list state.
    speech::FollowedList followed = speech::follow_transcript_list(app, call.transcript);
    view.transcript_list_state = followed.list;
    view.transcript_follow = std::move(followed.subscription);
  }
  // The number of entries is read again here, after the following was set up, so that it is the
  // Transcript's present size.
  return std::move(panel).child(kit::div().flex_1().min_h(0).px(14).pb(12).child(
      speech::transcript_list(view.transcript_list_state, app.read(call.transcript).entries.size(),
                              speech::transcript_rows(app, call.transcript))
          .size_full()));
}

}  // namespace orvix_desktop::call_window
