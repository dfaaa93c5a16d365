// A window: a host from the window system, a root view, and the frame it renders.
//
// Owned by the App (App::open_window); main thread only. The window renders its root view when it
// is dirty (a notify of an entity it read during its last render, or refresh()), lays the tree
// out, paints it, and keeps the tree until the next render for hit-testing and key dispatch.
// Destroyed from the executor after App::close_window; the host goes with it.
#pragma once

#include <QImage>
#include <QRegion>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_set>

#include "platform/kit/app/app.h"
#include "platform/kit/paint/damage.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/input/input_handler.h"
#include "platform/kit/paint/paint.h"
#include "platform/kit/layout/scroll.h"
#include "platform/kit/app/view.h"
#include "platform/kit/window_system/window_system.h"

namespace kit {

class Window final : public WindowHostDelegate {
 public:
  static constexpr auto kTooltipDelay = std::chrono::milliseconds(500);
  static constexpr auto kDoubleClickInterval = std::chrono::milliseconds(500);
  static constexpr float kDoubleClickDistance = 4;

  Window(App& app, WindowId id, bool show, std::string title = {});
  ~Window() override;
  Window(const Window&) = delete;

  [[nodiscard]] WindowId id() const { return id_; }
  [[nodiscard]] App& app() { return app_; }
  [[nodiscard]] const AnyView& root() const { return *root_; }
  [[nodiscard]] std::type_index root_type() const { return root_->entity.type(); }
  [[nodiscard]] bool has_host() const { return host_ != nullptr; }
  [[nodiscard]] bool closing() const { return closing_; }

  // Renders again at the next frame.
  void refresh();
  [[nodiscard]] Size viewport_size() const;
  [[nodiscard]] Rect bounds() const;
  [[nodiscard]] double scale() const;
  [[nodiscard]] bool is_active() const;
  [[nodiscard]] bool is_fullscreen() const;
  [[nodiscard]] bool is_minimized() const;
  // Shown and not minimized.
  [[nodiscard]] bool is_visible() const;
  [[nodiscard]] std::optional<Display> display() const;
  [[nodiscard]] unsigned long native_id() const;
  void activate();
  void set_title(const std::string& title);
  [[nodiscard]] const std::string& title() const { return title_; }
  // Closes this window (App::close_window).
  void remove();

  // ---- frames
  // Renders (when dirty), lays out and prepares hit-testing. Paint calls it; tests may too.
  void prepare_frame();
  // Prepares and paints the whole frame into an image the window keeps for it (tests and
  // pictures of the window; the host paints its window straight from the frame).
  [[nodiscard]] const QImage& paint_frame();
  // Prepares the frame and repaints only the part of that image whose pixels change; gives
  // that part (logical pixels, empty when nothing visible changed).
  QRegion paint_changes();
  [[nodiscard]] const QImage& back_buffer() const { return back_buffer_; }
  // A copy of a freshly painted frame.
  [[nodiscard]] QImage render_to_image() { return paint_frame().copy(); }
  [[nodiscard]] Element* root_element() { return tree_.get(); }
  [[nodiscard]] int render_count() const { return render_count_; }
  [[nodiscard]] const TextStyle& text_style() const { return text_style_; }
  // Shapes and measures text for this window (a text field shapes its own line with it).
  [[nodiscard]] TextSystem& text_system() { return *text_system_; }

  // ---- mouse
  void stop_propagation() { propagate_ = false; }
  [[nodiscard]] Point mouse_position() const { return mouse_; }
  [[nodiscard]] const std::optional<AnyView>& tooltip() const { return tooltip_; }

  // ---- focus, keys and text input (key_dispatch.cpp)
  void focus(const FocusHandle& handle);
  void blur();
  [[nodiscard]] std::optional<FocusHandle> focused() const { return focused_; }
  [[nodiscard]] bool is_focused(const FocusHandle& handle) const { return focused_ == handle; }
  // Key contexts on the focused path, root first.
  [[nodiscard]] std::vector<std::string> context_stack();
  // Runs a keystroke through the key bindings; typed text goes to the input handler. True when
  // something handled it.
  bool dispatch_key_down(const KeyDownEvent& event);
  // Dispatches `action` along the focused path (capture, bubble), then to the App's handlers.
  bool dispatch_action(const ActionBase& action);
  // Registers the focused element's text-input handler for this frame (call while painting).
  void handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler);
  [[nodiscard]] InputHandler* input_handler() { return input_handler_.get(); }
  // Tells the platform's input method that the focused field's caret, selection or text changed.
  void input_method_notice(InputNotice notice);

  // ---- host delegate
  QRegion host_frame_due() override;
  QRegion host_paint(QPainter& painter) override;
  void host_frame_shown() override;
  void host_resized(Size size) override;
  void host_activation_changed(bool active) override;
  void host_state_changed() override;
  void host_close_requested() override;
  void host_mouse(const MouseEvent& event) override;
  void host_key_down(const KeyDownEvent& event) override;
  void host_input_method(QInputMethodEvent& event) override;
  QVariant host_input_method_query(int query) override;

  // App bookkeeping.
  void set_root(AnyView root) { root_ = std::move(root); }
  void set_host(std::unique_ptr<WindowHost> host) { host_ = std::move(host); }
  void show();
  void entity_notified(EntityId id);
  // The content of `source` changed (App::live_content_changed): a frame soon, when this
  // window's frame shows it.
  void live_content_changed(std::uint64_t source);
  void mark_closing() { closing_ = true; }

 private:
  // Records what the laid-out frame (and the tooltip, placed into `tip`) paints; gives the part
  // whose pixels differ from the last recorded frame, or all of it when `whole`.
  QRegion record_frame(bool whole, std::optional<Element>& tip);
  // Paints the frame and `tip` over transparency, inside the painter's clip.
  void paint_over(QPainter& painter, std::optional<Element>& tip);
  // Repaints the back buffer where the frame changed, or all of it; gives what it repainted.
  QRegion repaint(bool whole);
  // The tooltip view laid out at the pointer, kept inside the window; none without a tooltip.
  std::optional<Element> placed_tooltip();
  void update_hover(Point position);
  void dispatch_mouse_down(const MouseEvent& event);
  void dispatch_mouse_up(const MouseEvent& event);
  void scroll_under_pointer(const std::vector<int>& path, Point delta);
  void schedule_tooltip(int node);
  // A shown tooltip is built again from the new frame's element: its text follows the state.
  void refresh_tooltip();
  [[nodiscard]] std::vector<int> focused_path() const;
  void drop_input_handler();
  void tell_bounds_observers();
  // Hands this frame's element ids and rectangles to the App's layout dump, when there is one.
  void dump_layout();
  // Calls visit(node, Capture) from the root down the path, then visit(node, Bubble) back up,
  // until a listener stops propagation.
  template <class Visit>
  void capture_then_bubble(const std::vector<int>& path, Visit&& visit) {
    for (auto it = path.begin(); it != path.end() && propagate_; ++it) {
      visit(*it, DispatchPhase::Capture);
    }
    for (auto it = path.rbegin(); it != path.rend() && propagate_; ++it) {
      visit(*it, DispatchPhase::Bubble);
    }
  }

  App& app_;
  const WindowId id_;
  std::unique_ptr<WindowHost> host_;
  std::optional<AnyView> root_;
  bool closing_ = false;
  const bool show_;
  std::string title_;
  bool dirty_ = true;
  bool laid_out_ = false;
  Size laid_out_size_;
  int render_count_ = 0;
  std::unordered_set<EntityId> rendered_entities_;
  std::unique_ptr<Element> tree_;
  Frame frame_;
  ScrollStates scroll_;
  TextStyle text_style_;
  std::unique_ptr<TextSystem> text_system_;
  std::unique_ptr<SvgCache> svg_cache_;
  QImage back_buffer_;
  PaintRecord painted_;  // what the back buffer shows
  std::uint64_t layouts_ = 0;  // counts the layouts of the tree: a frame is one of them
  // What a paint record reads besides the tree: two frames with the same inputs record the same
  // paint.
  struct PaintInputs {
    std::uint64_t layout = 0;
    std::vector<int> hovered;  // the frame's nodes on the hovered path
    std::unordered_set<std::string> hovered_groups;
    std::uint64_t tooltip_source = 0;
    std::optional<EntityId> tooltip;  // the shown tooltip's view
    Point tooltip_at;                 // the pointer a shown tooltip is placed by
    Size size;
    double scale = 1;
    friend bool operator==(const PaintInputs&, const PaintInputs&) = default;
  };
  [[nodiscard]] PaintInputs paint_inputs() const;
  // The frame's live canvases (indices into frame_.nodes) and the sources they show.
  std::vector<std::size_t> live_nodes_;
  std::vector<std::uint64_t> live_sources_;
  // What painted_ was recorded from: a frame recorded since from equal inputs, with no tooltip,
  // differs from it in what its live canvases show only.
  std::optional<PaintInputs> painted_from_;
  // What host_frame_due() recorded, kept for the paint it asks for: that paint takes it
  // instead of recording the same frame again, unless a paint input changed in between.
  struct RecordedFrame {
    PaintInputs inputs;
    std::optional<Element> tip;
  };
  std::optional<RecordedFrame> due_record_;

  Point mouse_{-1, -1};
  bool propagate_ = true;
  std::unordered_set<std::uint64_t> hovered_ids_;
  std::unordered_set<std::string> hovered_groups_;
  std::optional<Cursor> cursor_;
  std::uint64_t pressed_id_ = 0;  // id path of the element a left press started on
  std::optional<MouseDownEvent> pressed_event_;
  std::optional<MouseButton> pressed_button_;
  Executor::TimePoint last_down_time_{};
  Point last_down_position_;
  MouseButton last_down_button_ = MouseButton::None;
  int click_count_ = 0;

  std::uint64_t tooltip_source_ = 0;
  Executor::TimerId tooltip_timer_ = 0;
  std::optional<AnyView> tooltip_;

  std::optional<FocusHandle> focused_;
  std::optional<FocusHandle> input_focus_;
  std::unique_ptr<InputHandler> input_handler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- App window templates

template <class V>
std::expected<WindowHandle<V>, Error> App::open_window(
    const WindowOptions& options, std::function<Entity<V>(Window&, App&)> root) {
  auto window = open_window_host(options);
  if (!window) return std::unexpected(window.error());
  Window& w = **window;
  Entity<V> view = root(w, *this);
  w.set_root(make_view(view));
  w.refresh();
  w.show();
  return WindowHandle<V>(w.id());
}

template <class V, class F>
auto App::update_window(WindowHandle<V> handle, F&& fn) {
  using R = std::invoke_result_t<F, V&, Window&, Context<V>&>;
  Window* w = window(handle.id());
  if (!w || w->root_type() != typeid(V)) {
    return std::expected<R, Error>(std::unexpect,
                                   Error{Error::Kind::WindowNotFound, "window not found"});
  }
  auto view = *w->root().entity.template downcast<V>();
  if constexpr (std::is_void_v<R>) {
    update(view, [&](V& v, Context<V>& cx) { fn(v, *w, cx); });
    return std::expected<void, Error>();
  } else {
    return std::expected<R, Error>(
        update(view, [&](V& v, Context<V>& cx) { return fn(v, *w, cx); }));
  }
}

}  // namespace kit
