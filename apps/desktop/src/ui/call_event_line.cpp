/*
 * Chooses an icon for the kind of a call event and builds the event's timeline row from that icon
 * and the caller's text, which passes through unchanged.
 */
#include "apps/desktop/src/ui/call_event_line.h"

#include <utility>

#include "apps/desktop/src/ui/blocks.h"

namespace orvix_desktop::ui {

using orvix_core::store::CallEventKind;

ui::Icon call_event_icon(CallEventKind kind) {
  switch (kind) {
    case CallEventKind::Joined:
    case CallEventKind::CameBack:
      return ui::Icon::LogIn;
    case CallEventKind::Left:
      return ui::Icon::LogOut;
    case CallEventKind::StartedSharing:
      return ui::Icon::MonitorUp;
    case CallEventKind::StoppedSharing:
      return ui::Icon::MonitorOff;
    // Start and stop share one icon here, as they do for transcribing, so only the row's text
    // tells them apart.
    case CallEventKind::StartedRecording:
    case CallEventKind::StoppedRecording:
      return ui::Icon::CircleDot;
    case CallEventKind::StartedTranscribing:
    case CallEventKind::StoppedTranscribing:
      return ui::Icon::Captions;
    case CallEventKind::SteppedAway:
      return ui::Icon::Moon;
  }
  // Reached only by a value that matches no case above.
  return ui::Icon::LogIn;
}

kit::Element call_event_line(CallEventKind kind, std::string text) {
  return ui::timeline_row(call_event_icon(kind), std::move(text));
}

}  // namespace orvix_desktop::ui
