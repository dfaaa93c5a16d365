// Mouse events as elements receive them, and the listeners an element can carry.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/kit/input/action.h"
#include "platform/kit/elements/focus.h"
#include "platform/kit/input/input_events.h"
#include "platform/kit/window_system/window_system.h"

namespace kit {

class App;
class Window;
struct AnyView;
struct ElementLayout;

enum class DispatchPhase { Capture, Bubble };

struct MouseDownEvent {
  Point position;
  MouseButton button = MouseButton::Left;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseUpEvent {
  Point position;
  MouseButton button = MouseButton::Left;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};
struct ScrollWheelEvent {
  Point position;
  Point delta;
  Modifiers modifiers;
};
struct PinchEvent {
  Point position;
  float delta = 0;
  Modifiers modifiers;
};

// A click: a press and a release of the left button on the same element, or a keyboard
// activation (enter or space on the focused element), which has no positions and count 0.
struct ClickEvent {
  std::optional<MouseDownEvent> down;
  std::optional<MouseUpEvent> up;
  Modifiers modifiers;
  [[nodiscard]] bool is_keyboard() const { return !down.has_value(); }
  [[nodiscard]] int click_count() const { return down ? down->click_count : 0; }
};

template <class E>
using MouseListener = std::function<void(const E&, Window&, App&)>;

struct Interactivity {
  struct Down {
    MouseButton button;
    DispatchPhase phase;
    MouseListener<MouseDownEvent> fn;
  };
  struct Up {
    MouseButton button;
    DispatchPhase phase;
    bool outside;  // a release anywhere but over this element
    MouseListener<MouseUpEvent> fn;
  };
  struct ActionListener {
    std::type_index type;
    DispatchPhase phase;
    std::function<void(const ActionBase&, Window&, App&)> fn;
  };

  std::vector<Down> mouse_down;
  std::vector<Up> mouse_up;
  std::vector<MouseListener<MouseMoveEvent>> mouse_move;
  std::vector<MouseListener<ScrollWheelEvent>> scroll_wheel;
  std::vector<MouseListener<PinchEvent>> pinch;
  std::vector<MouseListener<ClickEvent>> click;
  std::vector<std::function<void(bool, Window&, App&)>> hover;
  std::function<AnyView(Window&, App&)> tooltip;
  // Runs after each layout with the element's bounds and resolved text style (a focused text
  // field shapes its line and registers its input handler here).
  std::vector<std::function<void(const ElementLayout&, Window&, App&)>> after_layout;
  std::optional<FocusHandle> focus;
  std::optional<std::string> key_context;
  std::vector<ActionListener> actions;
};

}  // namespace kit
