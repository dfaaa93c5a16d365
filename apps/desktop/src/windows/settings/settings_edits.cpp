/*
 * Turns a control's click into one edit of the store: the click names a flag or a value, and a
 * lambda handed to change_settings_now writes it to the field. The provider lookup changes
 * nothing; it compares the catalogue with what is connected.
 */
#include "apps/desktop/src/windows/settings/settings_edits.h"

#include <algorithm>

#include "apps/desktop/src/state/shell/settings_changes.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::settings {

bool& call_flag(orvix_core::store::CallSettings& call, CallFlag flag) {
  switch (flag) {
    case CallFlag::HoldToTalk:
      return call.hold_to_talk;
    case CallFlag::MutedBeep:
      return call.muted_beep;
    case CallFlag::CaptionLine:
      // CaptionLine shares the return below, so a value outside the enumerators still yields a
      // valid reference.
      break;
  }
  return call.caption_line;
}

void flip_call_flag(kit::App& app, CallFlag flag) {
  shell::change_settings_now(app, [&](orvix_core::store::Store& s) {
    bool& field = call_flag(s.call, flag);
    field = !field;
  });
}

void choose_screen_first(kit::App& app, bool screen_first) {
  shell::change_settings_now(app, [&](orvix_core::store::Store& s) {
    shell::set_screen_first(s.recording, screen_first);
  });
}

void choose_bubble_each(kit::App& app, bool bubble_each) {
  shell::change_settings_now(
      app, [&](orvix_core::store::Store& s) { shell::set_bubble_each(s.call, bubble_each); });
}

std::vector<const orvix_core::summarize::LlmProvider*> unconnected_providers(
    std::span<const orvix_core::store::ConnectedProvider> connected) {
  std::vector<const orvix_core::summarize::LlmProvider*> rows;
  for (const auto& row : orvix_core::summarize::providers()) {
    const bool taken = std::ranges::any_of(
        connected, [&](const orvix_core::store::ConnectedProvider& p) { return p.id == row.id; });
    // The pointers aim at the catalogue's own rows, so these must outlive the returned list.
    if (!taken) rows.push_back(&row);
  }
  return rows;
}

}  // namespace orvix_desktop::settings
