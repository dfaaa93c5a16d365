/*
 * Builds the widget's pill and panels from a live call and a few fields that tests set, with
 * handlers that mostly write a line to a log instead of acting. The view and the summary are
 * computed afresh for each build, so a changed field or call shows in the next frame. A test first
 * opens a window with open_widget or open_element; painting, clicking and finding elements then go
 * through widget_frame, which settles pending work and prepares a new frame. Panels can also be
 * laid out without a window.
 */
#include "apps/desktop/tests/windows/widget/widget_render_fixture.h"

#include "apps/desktop/src/state/call/call_actions.h"

#include <algorithm>
#include <variant>

#include "apps/desktop/src/state/call/call_notices.h"
#include "platform/kit/layout/layout.h"
#include "platform/kit/text/text_system.h"
#include "platform/kit/app/view.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget::testing {
namespace {

// These names end up in the log that tests compare as text, so renaming one breaks their
// expectations. With no default case, a compiler can warn about a kind that has been added but not
// named.
const char* kind_name(PanelMode::Kind kind) {
  switch (kind) {
    case PanelMode::Kind::More:
      return "More";
    case PanelMode::Kind::People:
      return "People";
    case PanelMode::Kind::MemberCard:
      return "MemberCard";
    case PanelMode::Kind::Recording:
      return "Recording";
    case PanelMode::Kind::TranscribeChooser:
      return "TranscribeChooser";
    case PanelMode::Kind::Captions:
      return "Captions";
    case PanelMode::Kind::TranscriptAsk:
      return "TranscriptAsk";
    case PanelMode::Kind::Poke:
      return "Poke";
    case PanelMode::Kind::MuteHint:
      return "MuteHint";
  }
  return "?";
}

// Draws the test's panel above its pill, as the widget's column would.
struct TestWidget {
  // Called on every render, not once, which is how changes made after opening reach the window.
  std::function<kit::Element(kit::App&)> body;
  kit::Element render(kit::Window&, kit::Context<TestWidget>& cx) { return body(cx.app()); }
};

}  // namespace

WidgetRenderTest::WidgetRenderTest() = default;

WidgetRenderTest::~WidgetRenderTest() {
  // The window's content may hold a pointer to this fixture, so it is closed while the members
  // still exist, and work that is left over runs before they are destroyed.
  if (widget_window_) app.close_window(widget_window_->id());
  executor.run_until_idle();
}

WidgetView WidgetRenderTest::view() {
  // The handlers capture the fixture and the view points at its hidden set, so a view must not
  // outlive the test that asked for it.
  WidgetHandlers handlers;
  handlers.set_panel = [this](kit::App&, std::optional<PanelMode> p) {
    log.push_back(p ? std::string("panel ") + kind_name(p->kind) : std::string("panel none"));
    // Storing the panel closes the loop: the next view carries it, so a second click on the same
    // control sees its panel open. It is moved only after the log line has read it.
    open_panel = std::move(p);
  };
  handlers.layout_widget = [this](kit::App& a, kit::Window&, const kit::Entity<call::Member>& m) {
    log.push_back("layout " + a.read(m).identity);
  };
  handlers.hover_face = [this](kit::App&, const std::string& identity, bool entered) {
    log.push_back((entered ? "hover " : "unhover ") + identity);
  };
  handlers.press_face = [this](const kit::MouseDownEvent&, kit::Window&, kit::App&) {
    log.push_back("press face");
  };
  // Left out of the log on purpose, since otherwise each pointer move would add lines to the
  // expected sequences.
  handlers.move_pressed_face = [](const kit::MouseMoveEvent&, kit::Window&, kit::App&) {};
  handlers.click_face = [this](kit::App& a, kit::Window&, const kit::Entity<call::Member>& m) {
    log.push_back("click face " + a.read(m).identity);
  };
  handlers.press_mic = [this](kit::App&) { log.push_back("press mic"); };
  handlers.click_mic = [this](kit::App&) { log.push_back("click mic"); };
  handlers.click_share_badge = [this](kit::App&, const call::ScreenKey& key) {
    log.push_back("share badge " + key.identity + "/" + key.track);
  };
  handlers.reveal_file = [this](kit::App&, const std::string& path) {
    log.push_back("reveal " + path);
  };
  handlers.program.open_settings = [this](kit::App&) { log.push_back("settings"); };
  handlers.program.open_room_access = [this](kit::App&, std::string room) {
    log.push_back("access " + room);
  };
  handlers.program.show_home = [this](kit::App&) { log.push_back("home"); };
  handlers.program.leave_held_call = [this](kit::App&) { log.push_back("leave held"); };
  // A fixed text keeps the painted menu the same from run to run.
  handlers.program.data_usage_text = [](kit::App&, const call::Call&) {
    return std::string("↑ 1 MB ↓ 2 MB");
  };
  return WidgetView{.call = *call,
                    .open_panel = open_panel,
                    .hidden_bubbles = &hidden,
                    .panel_at_start = false,
                    .vertical = vertical,
                    .highlight = highlight,
                    .handlers = std::move(handlers)};
}

WidgetSummary WidgetRenderTest::summary() {
  const call::Call& c = app.read(*call);
  WidgetSummary s;
  s.faces = slots;
  // The user's own face always follows the slots, so its index equals the number of slots filled.
  s.faces.push_back(c.me);
  for (const auto& m : c.members) {
    // Whoever has no slot goes to the stack; with Ann in a slot, Bob and Cid end up here.
    if (std::find(slots.begin(), slots.end(), m) == slots.end()) s.others.push_back(m);
  }
  for (const auto& screen : c.screens) s.sharers.push_back(app.read(screen).identity);
  s.alone = c.members.empty();
  s.recording = c.recording.has_value();
  // Starting counts as on, so the captions piece appears before anybody is named as transcriber.
  s.transcript_on = c.transcriber.has_value() || c.transcript_starting.has_value();
  s.offer_transcript =
      !c.transcriber && !c.transcript_starting && c.leg == call::Leg::Connected && !c.away;
  s.offer_record = c.recording_requested || call::can_start_recording(c);
  s.on_hold = c.held_room_name.has_value();
  const auto hint = call::mute_hint_text(c, host->call.hold_to_talk, app.executor().now());
  // A hint may carry no action, held as monostate; only a real one counts here.
  s.hint_has_action = hint && !std::holds_alternative<std::monostate>(hint->action);
  return s;
}

void WidgetRenderTest::open_widget(kit::Size size) {
  open_element(size, [this](kit::App& ap) {
    // Taken inside the builder so that each frame follows the call, and shared by panel and pill
    // so that both show the same state.
    const WidgetSummary s = summary();
    const WidgetView v = view();
    auto column = kit::div()
                      .size_full()
                      .flex()
                      .flex_col()
                      .justify_end()
                      .items_start()
                      .p(8)
                      .text_size(13)
                      .text_color(kit::rgb(0xF2F3F5));
    // The panel field decides what is drawn above the pill, while open_panel only marks the
    // control as open. Tests that want both set both.
    if (panel) {
      column.child(render_capsule_panel(v, *panel, s, panel_card_height(*panel, s), !vertical, ap));
    }
    return std::move(column).child(render_capsule_tiles(v, s, ap));
  });
}

void WidgetRenderTest::open_element(kit::Size size, std::function<kit::Element(kit::App&)> build) {
  auto handle = app.open_window<TestWidget>({.size = size}, [&](kit::Window&, kit::App& a) {
    return a.insert(TestWidget{.body = std::move(build)});
  });
  // A failed assertion leaves only this function, so the caller goes on without a window.
  ASSERT_TRUE(handle.has_value());
  widget_window_ = handle->any();
  app.window(widget_window_->id())->refresh();
}

QImage WidgetRenderTest::paint_widget() {
  // Called for its effect: painting needs the settled and prepared frame, not the returned root.
  widget_frame();
  return app.window(widget_window_->id())->render_to_image();
}

kit::Element& WidgetRenderTest::widget_frame() {
  // The order matters: pending updates run first, then the refresh rebuilds from the new state,
  // and preparing the frame gives the elements the bounds that clicks rely on.
  executor.run_until_idle();
  kit::Window& w = *app.window(widget_window_->id());
  w.refresh();
  w.prepare_frame();
  return *w.root_element();
}

void WidgetRenderTest::click_in_widget(const kit::ElementId& id) {
  const kit::Element* target = widget_frame().find(id);
  ASSERT_NE(target, nullptr) << id.name;
  // Clicks the centre of the bounds just laid out, through the window host, so hover, press and
  // click listeners fire as for a real pointer. The target is not used after this, as the click
  // may lead to a rebuild.
  widget_host().click(target->bounds().center());
  executor.run_until_idle();
}

kit::Element WidgetRenderTest::laid_out_panel(const PanelMode& p, bool horizontal) {
  const WidgetSummary s = summary();
  kit::Element root = kit::div().w(600).child(
      render_capsule_panel(view(), p, s, panel_card_height(p, s), horizontal, app));
  kit::TextSystem text;
  kit::TextStyle base;
  // Matches the text size open_widget sets on its column, so heights measured here agree with the
  // panel in the window.
  base.size = 13;
  kit::layout_tree(root, {600, 600}, text, base);
  // Returns the 600 wide wrapper, with the panel as its child.
  return root;
}

}  // namespace orvix_desktop::widget::testing
