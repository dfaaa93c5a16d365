// The floating widget's bubble windows: one small frameless window per video the widget shows
// outside its body (a member's camera, the followed speaker, the own camera, the own screen).
// The widget's render asks for them (bubble_windows.h); this is the view inside each.
//
// The kit owns the view; it lives as long as its window. Main thread only.
#pragma once

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"

namespace kit {
class Window;
}

namespace orvix_desktop::widget {

struct Bubble {
  widget::BubbleKey key;
  kit::Entity<call::Call> call;
  kit::WeakEntity<widget::Capsule> widget;
  bool hovered = false;  // the pointer is over the bubble
  // For the followed speaker and the own screen: renders again at each change of the call.
  kit::Subscription call_observation;

  // The content hook's element (widget_parts.h), else a plain disc.
  kit::Element render(kit::Window& window, kit::Context<Bubble>& cx);
};

}  // namespace orvix_desktop::widget
