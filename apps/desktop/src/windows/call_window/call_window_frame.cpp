/*
 * Builds the call window's element tree anew on each render. It first brings its observations in
 * line with the call's members and screens, whose changes notify the view and so lead to the next
 * render. It then gathers the participants, the stage mode and the featured member into one
 * StageInput, which both the quality requests and the stage read. Prompts go on top, with the
 * stage column and, when a tab is open, the side panel below.
 */
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/call_window/regular.h"

#include "apps/desktop/src/state/call/video_quality.h"

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/windows/call_window/call_window_side_panel.h"
#include "apps/desktop/src/windows/call_window/control_bar.h"
#include "apps/desktop/src/windows/call_window/prompts.h"
#include "apps/desktop/src/windows/call_window/stage.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::call_window {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;

// One observation per Member and Screen of the call: a change of any of them renders the window
// again; a participant who left stops doing so.
void watch_entities(Regular& view, const call::Call& call, kit::Context<Regular>& cx) {
  // The ids met in this pass. Only the keys count; the value is always true.
  std::unordered_map<kit::EntityId, bool> live;
  auto watch = [&](const auto& entity) {
    live[entity.id()] = true;
    // An entity already watched keeps its observation, so repeated renders do not pile up
    // callbacks that each notify.
    if (view.watched.contains(entity.id())) return;
    view.watched.emplace(
        entity.id(), cx.observe(entity, [](Regular&, kit::Context<Regular>& x) { x.notify(); }));
  };
  watch(call.me);
  for (const auto& member : call.members) watch(member);
  for (const auto& screen : call.screens) watch(screen);
  // Must come after the last watch call: an id not yet in the set would be taken for one that
  // left, and its observation dropped.
  std::erase_if(view.watched, [&](const auto& entry) { return !live.contains(entry.first); });
}

// Asks the engine for the video quality each shown participant needs, only when it changes.
void send_quality_hints(const StageInput& input, double scale, kit::App& app) {
  const float tile =
      call_window::tile_height(input.mode, input.shown.size(), input.viewport.height);
  // The featured index counts in call.members, while shown has the local participant in front.
  // Comparing ids avoids that shift by one.
  const std::optional<kit::EntityId> featured =
      input.featured ? std::optional(input.call.members[*input.featured].id()) : std::nullopt;
  for (const auto& handle : input.shown) {
    // With no featured member the comparison is never true, and each participant gets the common
    // tile height. The featured one gets the available height less the strip.
    const float h = handle.id() == featured ? call_window::available_height(input.viewport.height) -
                                                  call_window::kStripHeight
                                            : tile;
    const std::uint8_t level = call_window::quality_level(h, scale);
    if (!input.call.engine) continue;
    // The context is unused on purpose: a notify on the Member would reach the observation set in
    // watch_entities and ask for another render from inside this one.
    app.update(handle, [&](call::Member& member, kit::Context<call::Member>&) {
      call::request_member_quality(member, *input.call.engine, level);
    });
  }
}

}  // namespace

kit::Element Regular::render(kit::Window& window, kit::Context<Regular>& cx) {
  return render_call_window(*this, window, cx);
}

kit::Element render_call_window(Regular& view, kit::Window& window, kit::Context<Regular>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(view.call);
  watch_entities(view, call, cx);

  StageInput input{.call = call,
                   .shown = {},
                   .mode = call_window::StageMode::Waiting,
                   .featured = std::nullopt,
                   .viewport = window.viewport_size()};
  // The local participant comes first, so members[0] is shown[1].
  input.shown.push_back(call.me);
  input.shown.insert(input.shown.end(), call.members.begin(), call.members.end());
  const bool own_screen = app.read(call.me).screen.has_value();
  input.mode = call_window::stage_mode(own_screen, call.screens.size(), call.members.size());
  if (input.mode == call_window::StageMode::Featured) {
    // Filled in the order of call.members, so the index that comes back can be used on that list.
    std::vector<bool> speaking;
    for (const auto& member : call.members) speaking.push_back(app.read(member).speaking);
    input.featured = call_window::featured_index(speaking);
  }
  // Needs the mode and the featured index, so it follows both.
  send_quality_hints(input, window.scale(), app);

  // A zero minimum width lets the column shrink when the side panel takes its share. Being
  // relative, it is also what the absolutely placed popover is positioned against.
  auto stage_column = kit::div()
                          .flex_1()
                          .min_w(0)
                          .relative()
                          .flex_col()
                          .child(kit::div()
                                     .flex_1()
                                     .min_h(0)
                                     .pl(sizes::kSpaceLg)
                                     .pr(sizes::kSpaceLg)
                                     .pt(sizes::kSpace3xs)
                                     .child(render_stage(view, input, cx)))
                          .child(render_control_bar(view, cx));
  // Added after the stage and the control bar, so it draws over them.
  if (auto popover = render_transcribe_popover(view, cx)) stage_column.child(std::move(*popover));
  auto body = kit::div().flex_1().min_h(0).flex().child(std::move(stage_column));
  if (view.panel_tab != PanelTab::Closed) body.child(render_side_panel(view, cx));
  return kit::div()
      .w_full()
      .h_full()
      .flex_col()
      .bg(palette::kBackground)
      .text_color(palette::kText)
      .text_size(sizes::kTextBase)
      .child(render_call_prompts(view, window, cx))
      .child(std::move(body));
}

}  // namespace orvix_desktop::call_window
