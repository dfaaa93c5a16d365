// Regular: the call window's root view. It shows one running call as a stage of tiles or a
// shared screen, a bar of call controls under it, a side panel with the transcript and the
// people, and a top bar with the call's status and prompts.
//
//   auto view = app.insert(call_window::Regular{.call = call, .hooks = hooks});
//
// Main thread only. The view keeps only its own few fields (open flags, the panel tab, the
// transcript's scroll state, one observation per Member and Screen); everything else is read
// from the Call on each render. The window layer re-renders it every second for the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_hooks.h"
#include "apps/desktop/src/state/call/member.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/elements/list_state.h"
#include "platform/kit/app/view.h"

namespace orvix_desktop::call_window {

enum class PanelTab : std::uint8_t { Transcript = 0, People = 1, Closed = 2 };

// The call window's hooks: those it shares with the widget, and one participant's row of the
// People tab (`row` counts from 0, the user's own row); without it the tab lists nobody.
struct CallWindowHooks : call::CallWindowHooks {
  std::function<kit::Element(kit::App&, const kit::Entity<call::Call>&,
                             const kit::Entity<call::Member>&, std::size_t row, bool may_ask,
                             bool may_hand_over)>
      member_row;
};

struct Regular {
  kit::Entity<call::Call> call;
  CallWindowHooks hooks;
  std::unordered_map<kit::EntityId, kit::Subscription> watched;
  kit::ListState transcript_list_state{0, 400};
  // Keeps `transcript_list_state` in step with the call's Transcript once the tab was drawn.
  std::optional<kit::Subscription> transcript_follow;
  bool transcribe_menu_open = false;
  PanelTab panel_tab = PanelTab::Closed;

  kit::Element render(kit::Window& window, kit::Context<Regular>& cx);
};

// The whole window's element tree, rebuilt from the Call: the stage, the control bar, the side
// panel and the prompts put together (call_window_frame.cpp, with `Regular::render`).
[[nodiscard]] kit::Element render_call_window(Regular& view, kit::Window& window,
                                              kit::Context<Regular>& cx);

}  // namespace orvix_desktop::call_window
