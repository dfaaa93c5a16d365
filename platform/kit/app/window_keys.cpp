// Focus, key contexts, action dispatch and text input of a window.

#include <QInputMethodEvent>
#include <QVariant>

#include "platform/kit/text/input_method.h"
#include "platform/kit/input/keymap.h"
#include "platform/kit/app/window.h"

namespace kit {

// Routes actions, keys and typed text by the focused handle, which is looked up in the current
// frame at each dispatch instead of being kept as a node. A keystroke is offered to the key
// bindings, then to a keyboard click, then to the input handler, and stops at the first that takes
// it. The input handler belongs to one focus handle and is dropped when focus leaves it.
void Window::focus(const FocusHandle& handle) {
  if (focused_ == handle) return;
  focused_ = handle;
  if (input_focus_ != handle) drop_input_handler();
  refresh();
}

void Window::blur() {
  if (!focused_) return;
  focused_.reset();
  drop_input_handler();
  refresh();
}

void Window::input_method_notice(InputNotice notice) {
  if (host_) host_->input_method_notice(notice);
}

void Window::drop_input_handler() {
  input_handler_.reset();
  input_focus_.reset();
}

// Searches from the last node back, so the last one wins if several carry the focused handle.
// Empty when nothing is focused or the frame has no such element.
std::vector<int> Window::focused_path() const {
  if (!focused_) return {};
  for (int i = static_cast<int>(frame_.nodes.size()) - 1; i >= 0; --i) {
    const auto* interactivity = frame_.nodes[static_cast<std::size_t>(i)].element->interactivity();
    if (interactivity && interactivity->focus == focused_) return frame_.path_to(i);
  }
  return {};
}

std::vector<std::string> Window::context_stack() {
  prepare_frame();
  std::vector<std::string> stack;
  for (int i : focused_path()) {
    const auto* interactivity = frame_.nodes[static_cast<std::size_t>(i)].element->interactivity();
    if (interactivity && interactivity->key_context) stack.push_back(*interactivity->key_context);
  }
  return stack;
}

bool Window::dispatch_action(const ActionBase& action) {
  prepare_frame();
  const auto path = focused_path();
  propagate_ = true;
  bool handled = false;
  auto visit = [&](int index, DispatchPhase phase) {
    const auto* i = frame_.nodes[static_cast<std::size_t>(index)].element->interactivity();
    if (!i) return;
    for (const auto& l : i->actions) {
      // propagate_ is tested before each listener, so a stop also silences the later listeners of
      // the same element.
      if (propagate_ && l.phase == phase && l.type == action.type()) {
        l.fn(action, *this, app_);
        handled = true;
      }
    }
  };
  ++app_.update_depth_;
  capture_then_bubble(path, visit);
  --app_.update_depth_;
  // The App's handlers run only if no listener stopped the action. A listener that ran already
  // made handled true, whether or not it stopped anything.
  if (propagate_ && app_.dispatch_global_action(action)) handled = true;
  app_.flush_effects();
  return handled;
}

// A handler offered by an element that is not focused is destroyed here, unused.
void Window::handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler) {
  if (focused_ != focus) return;
  input_focus_ = focus;
  input_handler_ = std::move(handler);
}

void Window::host_key_down(const KeyDownEvent& event) { dispatch_key_down(event); }

bool Window::dispatch_key_down(const KeyDownEvent& event) {
  prepare_frame();
  const Keystroke keystroke = Keystroke::from_event(event);
  if (const ActionBase* bound = app_.keymap().resolve(keystroke, context_stack())) {
    // A copy: the handler may change the keymap's owner state.
    const auto action = bound->clone();
    // A bound action that nothing handled falls through, so the same key can still click or type.
    if (dispatch_action(*action)) return true;
  }
  // Enter or space on a focused clickable element is a keyboard click.
  if ((event.key == "enter" || event.key == "space") && !event.modifiers.control) {
    const auto path = focused_path();
    if (!path.empty()) {
      // Only the focused element itself is clicked; a clickable ancestor is not tried. The click
      // carries neither a press nor a release event.
      const auto& node = frame_.nodes[static_cast<std::size_t>(path.back())];
      const auto* i = node.element->interactivity();
      if (i && !i->click.empty()) {
        ClickEvent click{std::nullopt, std::nullopt, event.modifiers};
        ++app_.update_depth_;
        for (const auto& fn : i->click) fn(click, *this, app_);
        --app_.update_depth_;
        app_.flush_effects();
        return true;
      }
    }
  }
  if (!event.text.empty() && input_handler_) {
    input_handler_->replace_text_in_range(std::nullopt, event.text);
    app_.flush_effects();
    return true;
  }
  return false;
}

void Window::host_input_method(QInputMethodEvent& event) {
  if (!input_handler_) return;
  apply_input_method_event(*input_handler_, event);
  app_.flush_effects();
  event.accept();
}

QVariant Window::host_input_method_query(int query) {
  return answer_input_method_query(input_handler_.get(), query);
}

}  // namespace kit
