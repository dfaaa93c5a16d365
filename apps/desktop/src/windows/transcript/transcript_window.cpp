/*
 * Opens the transcript window, draws it and turns its clicks and drags into changes of the view or
 * the Call. The registered opener builds the view with its list and its subscriptions, and these
 * ask for a redraw when the status text or the Transcript changes. Render then reads the Call and
 * the Transcript again and adds the menu, the knob and the drag capture according to the flags
 * menu_open, hovered and resizing. Menu actions and the close button do not touch the window
 * directly: they update the Call or the clipboard.
 */
#include "apps/desktop/src/windows/transcript/transcript_window.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/resize_knob.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/ui/transcript_line.h"
#include "platform/kit/app/app.h"
#include "platform/kit/window_system/clipboard.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::transcript {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
namespace win = orvix_linux::window;

// Pixels. The menu's top of 42 lies inside the header's height of 46, so a change of the header's
// height needs a look at kMenuTop too.
constexpr float kHeaderHeight = 46;
constexpr float kHeaderIcon = 15;
constexpr float kMenuTop = 42;  // just under the header's buttons

using transcript::Transcript;
using View = TranscriptWindow;

std::string name_word(const std::string& name) {
  const std::string_view word = call::first_word(name);
  return word.empty() ? name : std::string(word);
}

// Wraps `fn` as a click listener for the view. The weak handle means that a listener does not keep
// the view alive, and a failed update is ignored. Both lambdas and the named menu actions fit,
// since `fn` is called with the view and its context.
template <class F>
kit::MouseListener<kit::ClickEvent> on_view(kit::WeakEntity<View> weak, F fn) {
  return
      [weak = std::move(weak), fn = std::move(fn)](
          const kit::ClickEvent&, kit::Window&, kit::App& app) { (void)app.update_weak(weak, fn); };
}

// Runs `fn` on the view of `window` (the window the event reached).
template <class F>
void on_window_view(kit::Window& window, kit::App& app, F&& fn) {
  (void)app.update_window(kit::WindowHandle<View>(window.id()), std::forward<F>(fn));
}

// A press on a control stays there: it never reaches the root, which would move the window.
void keep_press(const kit::MouseDownEvent&, kit::Window& window, kit::App&) {
  window.stop_propagation();
}

std::string empty_text(const call::Call& call) {
  // Three cases: nobody transcribes, this computer does, or another member's does. The first test
  // also guards the reads of transcriber below it.
  if (!call.transcriber) return "No transcript. Start one with Transcribe.";
  if (call.transcriber->is_local) return "Listening. What anyone says shows up here.";
  return fmt::format("{}'s computer transcribes this call. Their transcript will show up here.",
                     name_word(call.transcriber->name));
}

// The middle column takes the free width, and its min_w(0) lets it shrink below the text's width,
// so a long status is cut short instead of pushing the buttons out. Both buttons take keep_press
// on mouse down, or a press on them would also arm the window drag of the root.
kit::Element header(const View& view, kit::WeakEntity<View> weak) {
  return kit::div()
      .h(kHeaderHeight)
      .pl(sizes::kSpaceXl)
      .pr(sizes::kSpaceSm)
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceSm)
      .flex_none()
      .border_widths({.top = 0, .right = 0, .bottom = sizes::kHairline, .left = 0},
                     palette::kThinBorder)
      .child(ui::icon(ui::Icon::Captions, kHeaderIcon, palette::kTextMuted))
      .child(kit::div()
                 .flex_1()
                 .min_w(0)
                 .flex_col()
                 .child(kit::div()
                            .text_size(sizes::kTextBase)
                            .font_weight(600)
                            .child(kit::text("Transcript")))
                 .child(kit::div()
                            .id("transcript-status")
                            .text_size(sizes::kText3xs)
                            .text_color(palette::kTextMuted)
                            .truncate()
                            .child(kit::text(view.status))))
      .child(ui::with_tooltip(
          ui::icon_button("transcript-menu", ui::Icon::Ellipsis, sizes::kSmallIconButton)
              .on_mouse_down(kit::MouseButton::Left, &keep_press)
              .on_click(on_view(weak,
                                [](View& v, kit::Context<View>& cx) {
                                  // Flips the flag, so a second click on the same button closes
                                  // the menu; the redraw adds or drops it.
                                  v.menu_open = !v.menu_open;
                                  cx.notify();
                                })),
          "More"))
      .child(ui::with_tooltip(
          ui::icon_button("transcript-close", ui::Icon::X, sizes::kSmallIconButton)
              .on_mouse_down(kit::MouseButton::Left, &keep_press)
              .on_click(on_view(weak,
                                [](View& v, kit::Context<View>& cx) {
                                  // Closing is a change of the Call: it marks the transcript as
                                  // not shown and leaves the transcriber alone, which is why the
                                  // transcription goes on.
                                  cx.app().update(v.call,
                                                  [](call::Call& c, kit::Context<call::Call>& ccx) {
                                                    call::set_transcript_shown(c, false, ccx);
                                                  });
                                })),
          "Close. The transcript goes on."));
}

// Built again on each render while the menu is open, from the state of the call at that time.
// Copying is offered in every case, handing over just when this computer transcribes, and stopping
// whenever anyone does. The menu itself takes keep_press as well, so a press in the gaps between
// its buttons does not move the window.
kit::Element menu(const call::Call& call, kit::App& app, kit::WeakEntity<View> weak) {
  auto column = kit::div()
                    .id("transcript-menu-list")
                    .absolute()
                    .top(kMenuTop)
                    .right(sizes::kSpaceSm)
                    .p(sizes::kSpaceXs)
                    .flex_col()
                    .gap(sizes::kSpace2xs)
                    .rounded(sizes::kRadiusXl)
                    .bg(palette::kTranscriptMenu)
                    .border(sizes::kHairline, palette::kMenuBorder)
                    .on_mouse_down(kit::MouseButton::Left, &keep_press)
                    .child(ui::button("copy-transcript", "Copy transcript", ui::Icon::Copy,
                                      ui::ButtonStyle::Secondary, true)
                               .on_click(on_view(weak, &copy_transcript)));
  if (call.transcriber && call.transcriber->is_local) {
    // Counts the buttons made, not the members passed, so the ids run without gaps: if the first
    // of three members has no model, the other two get hand-over 0 and 1.
    std::size_t n = 0;
    for (const kit::Entity<call::Member>& entity : call.members) {
      const call::Member& member = app.read(entity);
      // A member without a transcribe_model gets no button.
      if (member.transcribe_model == nullptr) continue;
      // The click keeps a copy of the identity, so it does not depend on the member read here
      // still being in the call when the click comes.
      std::move(column).child(
          ui::chip_button(kit::ElementId("hand-over", n++),
                          fmt::format("Hand over to {}", name_word(member.name)), std::nullopt,
                          true)
              .on_click(
                  on_view(weak, [identity = member.identity](View& v, kit::Context<View>& cx) {
                    hand_transcript_over(v, identity, cx);
                  })));
    }
  }
  if (call.transcriber) {
    std::move(column).child(ui::button("stop-transcript", "Stop for everyone", ui::Icon::X,
                                       ui::ButtonStyle::Danger, true)
                                .on_click(on_view(weak, &stop_transcript_for_everyone)));
  }
  return column;
}

void close_menu(View& view, kit::Context<View>& cx) {
  view.menu_open = false;
  cx.notify();
}

std::expected<kit::AnyWindowHandle, kit::Error> open_transcript_window(
    kit::App& app, const kit::WindowOptions& options, const call::CallWindowArgs& args) {
  // The view is built inside the callback of open_window, and the entity returned from it becomes
  // the window's view. The order matters: the list is made first, then the entity, then the
  // observers that need a weak handle to it.
  auto opened = app.open_window<View>(options, [&](kit::Window&, kit::App& a) {
    const call::Call& call = a.read(args.call);
    call::FollowedList followed = call::follow_transcript_list(a, call.transcript);
    // A size counts as given when both sides are above zero; {0, 0} and {400, 0} both fall back to
    // the default of 340 by 440.
    const kit::Size size =
        args.size.width > 0 && args.size.height > 0 ? args.size : kTranscriptWindowSize;
    // The subscriptions start empty because their callbacks need the entity, which does not exist
    // until this insert.
    auto entity = a.insert(View{.call = args.call,
                                .transcript = call.transcript,
                                .status = call::transcript_status_text(call),
                                .list = followed.list,
                                .size = size,
                                .menu_open = false,
                                .hovered = false,
                                .resizing = false,
                                .subscriptions = {}});
    // The observers hold the view weakly. The view owns the subscriptions, so a strong handle in
    // their callbacks would keep the view alive through itself.
    const kit::WeakEntity<View> weak = entity.downgrade();
    std::vector<kit::Subscription> subscriptions;
    // The list's subscription has to live in the view with the others: once it is dropped, the
    // list stops following the Transcript.
    subscriptions.push_back(std::move(followed.subscription));
    subscriptions.push_back(a.observe(args.call.id(), [weak](kit::App& app) {
      (void)app.update_weak(weak, [](View& v, kit::Context<View>& cx) {
        std::string status = call::transcript_status_text(cx.app().read(v.call));
        // The Call can change for many reasons; one that leaves the status text the same asks for
        // no redraw here.
        if (status == v.status) return;
        v.status = std::move(status);
        cx.notify();
      });
    }));
    // Unlike the status above, there is nothing to compare: a change of the Transcript redraws the
    // view.
    subscriptions.push_back(a.observe(call.transcript.id(), [weak](kit::App& app) {
      (void)app.update_weak(weak, [](View&, kit::Context<View>& cx) { cx.notify(); });
    }));
    // Hands the finished subscriptions to the view, whose lifetime they then share.
    a.update(entity,
             [&](View& v, kit::Context<View>&) { v.subscriptions = std::move(subscriptions); });
    return entity;
  });
  if (!opened) return std::unexpected(opened.error());
  return opened->any();
}

}  // namespace

void register_transcript_window_view(kit::App& app) {
  // Stores the opener and opens nothing; the window appears when something calls the stored
  // function.
  call::call_window_views(app).transcript = &open_transcript_window;
}

kit::Size knob_drag_size(kit::Point pointer) {
  // The pointer is taken as the knob's centre, and the window's corner lies half a knob further
  // on. With a knob of 20, a pointer at (400, 500) asks for 410 by 510, while (100, 2000) gives
  // 110 by 2010, which is clamped to 260 by 1200.
  const float half_knob = ui::kResizeKnobSize / 2;
  const auto clamp = [](float value, float low, float high) {
    return std::min(std::max(value, low), high);
  };
  return {clamp(pointer.x + half_knob, kTranscriptWindowMin.width, kTranscriptWindowMax.width),
          clamp(pointer.y + half_knob, kTranscriptWindowMin.height, kTranscriptWindowMax.height)};
}

void on_resize_drag(View& view, kit::Window& window, kit::Point pointer, bool left_button_held,
                    kit::Context<View>& cx) {
  // A move without the button means that the release did not end the drag, so it ends here, and
  // the size stays as last set.
  if (!left_button_held) {
    view.resizing = false;
    cx.notify();
    return;
  }
  const kit::Size size = knob_drag_size(pointer);
  // Both sides must be within half a pixel for the move to be skipped. The comparison is with the
  // last size applied, not the last pointer, so a slow drag adds up: from 340, a width of 340.4 is
  // skipped and 340.6 goes through.
  if (std::abs(size.width - view.size.width) < 0.5f &&
      std::abs(size.height - view.size.height) < 0.5f) {
    return;
  }
  // Render places the knob from this size, so it must change together with the window.
  view.size = size;
  // The top-left anchor also keeps the sums right: the pointer is in window coordinates, and a
  // moving origin would shift the next position.
  win::place_window_at(cx.app(), window, size.width, size.height, kTranscriptWindowRadius,
                       {.kind = win::WindowAnchor::Kind::TopLeft});
  cx.notify();
}

void on_resize_release(View& view, kit::Context<View>& cx) {
  // A release outside a drag changes nothing and asks for no redraw.
  if (!view.resizing) return;
  view.resizing = false;
  cx.notify();
}

void copy_transcript(View& view, kit::Context<View>& cx) {
  kit::App& app = cx.app();
  // Without a clipboard nothing is copied, and a refused write is logged; the menu closes in
  // either case.
  if (kit::Clipboard* clipboard = app.clipboard()) {
    if (!clipboard->write_text(call::transcript_copy_text(app.read(view.transcript)))) {
      logging::logger(logging::Target::Transcript)->warn("copy transcript: clipboard refused it");
    }
  }
  close_menu(view, cx);
}

void stop_transcript_for_everyone(View& view, kit::Context<View>& cx) {
  close_menu(view, cx);
  // The transcriber is checked again at the click, since it may have gone after the menu was
  // drawn, and a toggle would then not be a stop.
  cx.app().update(view.call, [](call::Call& c, kit::Context<call::Call>& ccx) {
    // With someone transcribing, the transcript toggle stops it: here, or by a message to them.
    if (c.transcriber) call::toggle_transcript(c, ccx);
  });
}

void hand_transcript_over(View& view, std::string identity, kit::Context<View>& cx) {
  close_menu(view, cx);
  // The closure refers to `identity` by reference, so it relies on update running it before this
  // function returns.
  cx.app().update(view.call, [&](call::Call& c, kit::Context<call::Call>& ccx) {
    call::ask_member_to_transcribe(c, identity, ccx);
  });
}

kit::Element View::render(kit::Window&, kit::Context<View>& cx) {
  kit::App& app = cx.app();
  const call::Call& the_call = app.read(call);
  const Transcript& lines = app.read(transcript);
  const kit::WeakEntity<View> weak = cx.weak_entity();
  // A left press that no child stopped arms the window drag, which makes the whole background a
  // handle. The list's box has min_h(0) so that it can shrink below its content and scroll within
  // the window.
  auto root =
      kit::div()
          .id("transcript-window")
          .size_full()
          .flex_col()
          .bg(palette::kTranscriptWindow)
          .text_color(palette::kText)
          .on_hover([](bool hover, kit::Window& w, kit::App& a) {
            // The hover event brings the window and not the view, so the view is looked up by the
            // window's id. A repeat of the same hover state is dropped without a redraw.
            on_window_view(w, a, [hover](View& v, kit::Window&, kit::Context<View>& vcx) {
              if (v.hovered == hover) return;
              v.hovered = hover;
              vcx.notify();
            });
          })
          .on_mouse_down(kit::MouseButton::Left, [](const kit::MouseDownEvent&, kit::Window& w,
                                                    kit::App& a) { win::arm_window_drag(a, w); })
          .child(header(*this, weak))
          .child(kit::div()
                     .flex_1()
                     .min_h(0)
                     .pl(sizes::kSpaceLg)
                     .pr(sizes::kSpaceLg)
                     .pb(sizes::kSpaceMd)
                     .child(ui::transcript_list(list, lines.entries.size(),
                                                call::transcript_rows(app, transcript))
                                .size_full()));
  // Events do not count as lines: a transcript with nothing but events shows its rows and the hint
  // together.
  const bool any_line = std::ranges::any_of(
      lines.entries, [](const transcript::TranscriptEntry& e) { return e.line.has_value(); });
  if (!any_line) {
    std::move(root).child(kit::div()
                              .id("transcript-empty")
                              .absolute()
                              .left(0)
                              .right(0)
                              .bottom(sizes::kSpace4xl)
                              .px(sizes::kSpace4xl)
                              .flex()
                              .justify_center()
                              .text_size(sizes::kTextXs)
                              .text_color(palette::kTextFaint)
                              .child(kit::text(empty_text(the_call))));
  }
  if (menu_open) std::move(root).child(menu(the_call, app, weak));
  // During a drag the pointer can leave the window; `resizing` keeps the knob drawn then.
  if (hovered || resizing) {
    // This is the knob's top-left corner. A knob of 20 in a window of 340 by 440 sits at (320,
    // 420), with its centre at (330, 430), from which knob_drag_size gets 340 by 440 again, so a
    // grab at the centre causes no jump.
    std::move(root).child(ui::resize_knob<View>(
        {size.width - ui::kResizeKnobSize, size.height - ui::kResizeKnobSize}));
  }
  // The capture exists just while a drag runs; it sends the moves to on_resize_drag and the
  // release to on_resize_release.
  if (resizing) {
    std::move(root).child(ui::resize_capture<View, &on_resize_drag, &on_resize_release>());
  }
  return root;
}

}  // namespace orvix_desktop::transcript
