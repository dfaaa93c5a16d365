/*
 * Writes single settings into the Shell's store and lists the providers still open to connect. The
 * setters share edit_store, which changes the store, saves it and notifies within one update of
 * the Shell, so a save never sees a half-made change. A failed save doesn't undo the change in
 * memory.
 */
#include "apps/desktop/src/settings/settings_edits.h"

#include <algorithm>

#include "apps/desktop/src/shell/shell.h"
#include "platform/kit/app.h"

namespace orvix_desktop::settings {
namespace {

template <class F>
void edit_store(kit::App& app, F&& change) {
  app.update(global_shell(app), [&](Shell& shell, kit::Context<Shell>& cx) {
    change(shell.store);
    save_store(shell);
    cx.notify();
  });
}

}  // namespace

bool& call_flag(orvix_core::store::CallSettings& call, CallFlag flag) {
  switch (flag) {
    case CallFlag::HoldToTalk:
      return call.hold_to_talk;
    case CallFlag::MutedBeep:
      return call.muted_beep;
    case CallFlag::CaptionLine:
      // Leaves the switch for the return below, so that a value outside the enumerators still
      // yields a valid reference.
      break;
  }
  return call.caption_line;
}

// `shown` is the value the user saw, not the stored one: shown = true writes false, so two clicks
// on the same rendering don't cancel out.
void flip_call_flag(kit::App& app, CallFlag flag, bool shown) {
  edit_store(app, [&](orvix_core::store::Store& store) { call_flag(store.call, flag) = !shown; });
}

void choose_screen_first(kit::App& app, bool screen_first) {
  edit_store(app,
             [&](orvix_core::store::Store& store) { store.recording.screen_first = screen_first; });
}

void choose_bubble_each(kit::App& app, bool bubble_each) {
  edit_store(app, [&](orvix_core::store::Store& store) { store.call.bubble_each = bubble_each; });
}

// The pointers refer to the elements of providers(), in its order.
std::vector<const orvix_core::summarize::LlmProvider*> unconnected_providers(
    std::span<const orvix_core::store::ConnectedProvider> connected) {
  std::vector<const orvix_core::summarize::LlmProvider*> rows;
  for (const auto& row : orvix_core::summarize::providers()) {
    const bool taken = std::ranges::any_of(
        connected, [&](const orvix_core::store::ConnectedProvider& p) { return p.id == row.id; });
    if (!taken) rows.push_back(&row);
  }
  return rows;
}

}  // namespace orvix_desktop::settings
