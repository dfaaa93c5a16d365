/*
 * Draws the call's row of round controls and the popover that offers to start a transcript. Looks
 * are worked out from the call and the view at render time; clicks go through listeners that hold
 * either one weakly, change it and notify, which leads to the next render. The two functions share
 * the view's transcribe_menu_open flag: the bar's transcribe button flips it, and the popover is
 * drawn from it only while the call allows.
 */
#include "apps/desktop/src/windows/call_window/control_bar.h"

#include "apps/desktop/src/state/call/call_actions.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_texts.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/byte_size.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"

namespace orvix_desktop::call_window {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using Click = kit::MouseListener<kit::ClickEvent>;
using CallContext = kit::Context<call::Call>;

constexpr float kControl = 40;  // the round controls and the Leave button
constexpr float kSeparatorHeight = 22;
constexpr float kSeparatorMargin = 3;
constexpr float kLeaveGap = 7;
constexpr float kPopoverRadius = 14;
constexpr float kPopoverBottom = 68;  // just over the control bar's pill

// Makes a click listener that runs fn on the call and then notifies, so fn need not do so itself.
// The call is held weakly: a button that outlives it does nothing.
template <class F>
Click on_call(const kit::Entity<call::Call>& call, F fn) {
  return [weak = call.downgrade(), fn](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update_weak(weak, [&](call::Call& c, CallContext& cx) {
      fn(c, cx);
      cx.notify();
    });
  };
}

// The same for actions that change only the view, such as opening the side panel.
template <class F>
Click on_view(kit::WeakEntity<Regular> view, F fn) {
  return [view, fn](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update_weak(view, [&](Regular& v, kit::Context<Regular>& cx) {
      fn(v, cx);
      cx.notify();
    });
  };
}

kit::Element control(const char* id, const call::ControlLook& look, Click click) {
  return ui::with_tooltip(
      ui::round_icon_button(id, look.icon, kControl, look.style).on_click(std::move(click)),
      look.tooltip);
}

}  // namespace

// Which buttons exist is decided here, at render time. Most click handlers look at the call again
// when they run, because it may have changed since the bar was drawn.
kit::Element render_control_bar(Regular& view, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(view.call);
  const auto weak_view = cx.weak_entity();
  const auto state = call::transcript_state(call);

  auto pill = kit::div()
                  .flex()
                  .items_center()
                  .gap(sizes::kSpaceXs)
                  .p(sizes::kSpaceXs)
                  .rounded_full()
                  .bg(palette::bar_face())
                  .border(sizes::kHairline, palette::kBarBorder);
  pill = ui::large_shadow(std::move(pill));
  // Mind the sense of the arguments: mic_control is told whether the microphone is on,
  // camera_control whether the camera is off.
  pill.child(control("mic", call::mic_control(call.mic_on),
                     on_call(view.call,
                             [](call::Call& c, CallContext& x) { call::toggle_mute(c, x); })))
      .child(control(
          "camera", call::camera_control(call.camera_state == call::CameraState::Off),
          on_call(view.call, [](call::Call& c, CallContext& x) { call::toggle_camera(c, x); })))
      .child(control("share", call::share_control(call.my_share.has_value()),
                     on_call(view.call, [](call::Call& c, CallContext& x) {
                       call::toggle_screen_share(c, x);
                     })));
  // Three cases: a running recording, one that is asked for or could be started, and neither,
  // where there is no record button at all. Both buttons use the id "record", which works because
  // only one of them is ever built.
  if (call.recording) {
    // A recording with a path is this computer's own. For another's the button still shows, but a
    // click on it has no effect.
    pill.child(control("record",
                       call::record_control(call.recording->name, call.recording->path.has_value()),
                       on_call(view.call, [](call::Call& c, CallContext&) {
                         // Only this computer's own recording can be stopped from here.
                         if (c.recording && c.recording->path && c.engine)
                           c.engine->set_recording();
                       })));
  } else if (call.recording_requested || call::can_start_recording(call)) {
    // Without a host this is false. The value is captured by the listener, so a click starts the
    // kind of recording the button showed.
    const bool screen = call.host && call.host->recording_settings(app).screen_first;
    pill.child(control("record", call::start_record_control(call.recording_requested, screen),
                       on_call(view.call, [screen](call::Call& c, CallContext& x) {
                         // Read from the call at the click, not from the value the button was
                         // drawn with. While a request is pending, the button takes it back
                         // instead of making a second one.
                         if (c.recording_requested) {
                           call::stop_call_recording(c, x);
                         } else {
                           call::start_call_recording(c, screen, x);
                         }
                       })));
  }
  // Worked out once per render from the same state as the button's look, so a click does what the
  // drawn button offered. The leg and the away flag count too, not the transcript state alone.
  const call::TranscribePress press =
      call::transcribe_press(state, call.leg == call::Leg::Connected, call.away);
  pill.child(control("transcribe", call::transcribe_control(state),
                     [weak_view, call = view.call.downgrade(), press](const kit::ClickEvent&,
                                                                      kit::Window&, kit::App& app) {
                       app.update_weak(weak_view, [&](Regular& v, kit::Context<Regular>& vcx) {
                         switch (press) {
                           case call::TranscribePress::TogglePopover:
                             // Only asks for the popover; render_transcribe_popover still checks
                             // the call before it draws one.
                             v.transcribe_menu_open = !v.transcribe_menu_open;
                             break;
                           case call::TranscribePress::OpenTranscript:
                             v.panel_tab = PanelTab::Transcript;
                             break;
                           case call::TranscribePress::Toggle:
                             // Closes the popover in case it is open, as this press acts on the
                             // transcript directly.
                             v.transcribe_menu_open = false;
                             // Deferred, so the view's own change is finished and notified before
                             // the transcript is toggled. The call is captured weakly and may be
                             // gone by then.
                             vcx.defer([call](Regular&, kit::Context<Regular>& later) {
                               later.app().update_weak(call, [](call::Call& c, CallContext& ccx) {
                                 call::toggle_transcript(c, ccx);
                                 ccx.notify();
                               });
                             });
                             break;
                         }
                         // One notify serves all three cases.
                         vcx.notify();
                       });
                     }));
  pill.child(kit::div()
                 .w(sizes::kHairline)
                 .h(kSeparatorHeight)
                 .mx(kSeparatorMargin)
                 .bg(palette::kSeparator))
      .child(control("panel", call::panel_control(view.panel_tab != PanelTab::Closed),
                     on_view(weak_view,
                             [](Regular& v, kit::Context<Regular>&) {
                               // The tab that was open is not remembered: closing from People and
                               // opening again shows the Transcript.
                               v.panel_tab = v.panel_tab == PanelTab::Closed ? PanelTab::Transcript
                                                                             : PanelTab::Closed;
                             })))
      .child(control(
          "minimal",
          {ui::Icon::Minimize2, ui::RoundStyle::Glass, "Minimal: everyone in a small capsule"},
          on_call(view.call,
                  [](call::Call& c, CallContext& x) {
                    // Passing false asks for the small widget; pressing the widget's body to open
                    // the call window passes true to the same function.
                    call::set_call_option_and_notify(c, false, x);
                  })))
      .child(kit::div()
                 .id("leave")
                 .h(kControl)
                 .pl(sizes::kSpaceXl)
                 .pr(sizes::kSpace2xl)
                 .flex()
                 .items_center()
                 .gap(kLeaveGap)
                 .rounded_full()
                 .bg(palette::kRed)
                 .text_color(palette::kWhite)
                 .font_weight(600)
                 .cursor_pointer()
                 .hover(kit::StyleRefinement().with_opacity(0.88f))
                 .child(ui::icon(ui::Icon::PhoneDown, sizes::kIconMd, palette::kWhite))
                 .child("Leave")
                 .on_click(on_call(view.call, [](call::Call& c, CallContext& x) {
                   call::leave_call_clicked(c, x);
                 })));
  // The bar has a fixed height and does not shrink, so the stage above it gets whatever is left.
  return kit::div()
      .h(call_window::kControlBarHeight)
      .flex_none()
      .flex()
      .items_center()
      .justify_center()
      .child(std::move(pill));
}

// Gives the popover or nothing. The view's flag is left as it is when the call does not allow one,
// so a popover hidden because the call went away shows again when it is back, unless the flag was
// cleared meanwhile.
std::optional<kit::Element> render_transcribe_popover(Regular& view, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(view.call);
  // The host is tested here because the code below uses it unchecked.
  if (!view.transcribe_menu_open || call.transcriber || call.transcript_starting ||
      call.leg != call::Leg::Connected || call.away || !call.host) {
    return std::nullopt;
  }
  const auto& model =
      call::model_catalogue_entry(call.host->catalogue(), call.host->transcription_settings(app));
  // Decides between starting at once and downloading first; the text, the button's label and its
  // icon all follow from it.
  const bool installed = call.host->model_status(app, model).kind == call::ModelStatus::Kind::Ready;
  std::vector<kit::Element> asks;
  for (const auto& handle : call.members) {
    const call::Member& member = app.read(handle);
    // Only members who are present and have a transcription model can be asked.
    if (member.away || member.transcribe_model == nullptr) continue;
    // The id takes the number of buttons made so far, read before this one is added, so ids have
    // no gaps: with the second of three members away, the others get 0 and 1. The listener keeps
    // the member's identity and not a position, which could shift when someone leaves.
    asks.push_back(ui::chip_button({"ask", asks.size()}, std::string(call::first_word(member.name)),
                                   std::nullopt, false)
                       .on_click(on_call(
                           view.call, [identity = member.identity](call::Call& c, CallContext& x) {
                             call::ask_member_to_transcribe(c, identity, x);
                           })));
  }
  // Follows the loop, as the wording depends on how many members can be asked.
  const auto texts =
      call::popover_texts(installed, asks.size(), model.name, ui::format_byte_size(model.size));
  auto box = kit::div()
                 .flex()
                 .items_center()
                 .gap(sizes::kSpaceSm)
                 .pt(sizes::kSpaceSm)
                 .pr(sizes::kSpaceSm)
                 .pb(sizes::kSpaceSm)
                 .pl(sizes::kSpaceXl)
                 .rounded(kPopoverRadius)
                 .bg(palette::popover_face())
                 .border(sizes::kHairline, palette::kBarBorder)
                 .text_size(sizes::kTextXs);
  box = ui::large_shadow(std::move(box));
  box.child(kit::div().text_color(palette::kTextMuted).child(kit::text(texts.text)))
      .child(ui::button("transcribe-start", texts.accept,
                        installed ? ui::Icon::Captions : ui::Icon::Download,
                        ui::ButtonStyle::Primary, false)
                 .on_click([weak_view = cx.weak_entity(), call = view.call.downgrade()](
                               const kit::ClickEvent&, kit::Window&, kit::App& app) {
                   // The view and the call are updated one after the other, each through its own
                   // weak handle, so one being gone does not stop the other's step. The panel is
                   // turned to the Transcript so that the result can be seen.
                   app.update_weak(weak_view, [](Regular& v, kit::Context<Regular>& vcx) {
                     v.transcribe_menu_open = false;
                     v.panel_tab = PanelTab::Transcript;
                     vcx.notify();
                   });
                   // Runs whether or not the model is installed; the button's label and icon have
                   // already told which of the two it will be.
                   app.update_weak(call, [](call::Call& c, CallContext& x) {
                     call::choose_model_and_transcribe(c, x);
                     x.notify();
                   });
                 }))
      .children(std::move(asks))
      .child(ui::button("transcribe-settings", "Settings", ui::Icon::Settings,
                        ui::ButtonStyle::Secondary, false)
                 .on_click([hook = view.hooks.open_settings](const kit::ClickEvent&, kit::Window&,
                                                             kit::App& app) {
                   // The hook is copied into the listener, so it does not need the view. When it
                   // is empty the button does nothing.
                   if (hook) hook(app);
                 }));
  // Stretched from the left to the right edge of the stage column so that the box can be centred
  // in it. The bottom distance keeps it above the control bar, and being absolute it takes no room
  // from the stage.
  return kit::div()
      .absolute()
      .left(0)
      .right(0)
      .bottom(kPopoverBottom)
      .flex()
      .justify_center()
      .child(std::move(box));
}

}  // namespace orvix_desktop::call_window
