// The App: owner of entities, globals, effects, windows and the executor.
//
// Usage:
//   kit::App app({.executor = executor, .window_system = &window_system});
//   auto counter = app.insert(Counter{});
//   app.update(counter, [](Counter& c, kit::Context<Counter>& cx) { ++c.n; cx.notify(); });
//
// Effects (notifications, events, deferred steps, releases) are queued and delivered, in the order
// they were queued, when the outermost update returns (or when flush_effects() is called outside
// any update). Updating an entity inside its own update, or reading it there through the App, is a
// fatal programming error. Lives on the main thread for the life of the program; destroying it
// drops every entity and window without running release hooks or observers, and ends every task
// it spawned that is still there (detached ones too).
#pragma once

#include <any>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/kit/app/context.h"
#include "platform/kit/window_system/display.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/async/executor.h"
#include "platform/kit/async/main_thread.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/paint/svg_cache.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window_handle.h"

namespace kit {

class Window;
class WindowSystem;
class LayoutDump;
class Clipboard;
class Keymap;
class KeyBinding;
class ActionRegistry;
struct WindowOptions;
struct ActionBase;

struct AppDeps {
  Executor& executor;                     // required
  WindowSystem* window_system = nullptr;  // optional: no windows without it
  Clipboard* clipboard = nullptr;         // optional
  AssetSource assets;                     // optional: SVG icons and images by path
  // optional: the layout dump's file for end-to-end tests; else ORVIX_LAYOUT_DUMP (layout_dump.h)
  std::optional<std::filesystem::path> layout_dump_file;
};

namespace detail {
struct CellBase {
  explicit CellBase(std::type_index t) : type(t) {}
  virtual ~CellBase() = default;
  std::type_index type;
  bool leased = false;
};
template <class T>
struct Cell : CellBase {
  explicit Cell(T v) : CellBase(typeid(T)), value(std::move(v)) {}
  T value;
};
}  // namespace detail

class App;
namespace detail {
// Outlives nothing: handles reach the App through it only while the App exists.
struct AppLife : ReleaseSink {
  explicit AppLife(App* a) : app(a) {}
  void handle_dropped(EntityId id) override;
  App* app;
};
}  // namespace detail

class App {
 public:
  explicit App(AppDeps deps);
  ~App();
  App(const App&) = delete;

  [[nodiscard]] Executor& executor() { return executor_; }
  [[nodiscard]] Clipboard* clipboard() { return clipboard_; }
  [[nodiscard]] const AssetSource& assets() const { return assets_; }

  // ---- entities
  template <class T, class F>
  Entity<T> new_entity(F&& build);  // build: (Context<T>&) -> T
  template <class T>
  Entity<T> insert(T value) {
    return new_entity<T>([&](Context<T>&) { return std::move(value); });
  }
  template <class T>
  const T& read(const Entity<T>& entity);
  template <class T, class F>
  decltype(auto) update(const Entity<T>& entity, F&& fn);  // fn: (T&, Context<T>&)
  // Updates a weakly held entity; false (nothing run) when it is gone.
  template <class T, class F>
  bool update_weak(const WeakEntity<T>& entity, F&& fn);
  [[nodiscard]] bool entity_alive(EntityId id) const { return cells_.contains(id); }

  // ---- effects
  void notify(EntityId id);
  template <class E>
  void emit(EntityId emitter, E event);
  Subscription observe(EntityId id, std::function<void(App&)> fn);
  template <class E>
  Subscription subscribe(EntityId emitter, std::function<void(const E&, App&)> fn);
  template <class T>
  Subscription on_release(const Entity<T>& entity, std::function<void(T&, App&)> fn);
  void defer(std::function<void(App&)> fn);
  // Delivers queued effects; does nothing inside an update (the outermost update does it).
  void flush_effects();

  // ---- globals
  template <class G>
  void set_global(G value) {
    globals_[typeid(G)] = std::make_shared<G>(std::move(value));
  }
  template <class G>
  [[nodiscard]] bool has_global() const {
    return globals_.contains(typeid(G));
  }
  template <class G>
  G& global() {
    auto it = globals_.find(typeid(G));
    if (it == globals_.end()) fatal("no global of type " + demangled_name(typeid(G).name()));
    return *std::any_cast<std::shared_ptr<G>&>(it->second);
  }

  // ---- tasks
  template <class T>
  TaskHandle<T> spawn(Task<T> task) {
    return kit::spawn(executor_, std::move(task), &tasks_);
  }

  // ---- windows (window.h defines the templates)
  template <class V>
  std::expected<WindowHandle<V>, Error> open_window(const WindowOptions& options,
                                                    std::function<Entity<V>(Window&, App&)> root);
  [[nodiscard]] std::vector<AnyWindowHandle> windows() const;
  [[nodiscard]] Window* window(WindowId id);
  // The content of the live canvases showing `source` changed (kit::LiveContent): each window
  // whose frame shows one repaints it at its next frame, without rendering its view again.
  void live_content_changed(std::uint64_t source);
  template <class V, class F>
  auto update_window(WindowHandle<V> handle, F&& fn);  // fn: (V&, Window&, Context<V>&)
  std::expected<void, Error> update_window(AnyWindowHandle handle,
                                           const std::function<void(Window&, App&)>& fn);
  // Closes the window: it leaves the window list at once; the host goes and the closed
  // observers run from the executor, after the current event.
  void close_window(WindowId id);
  Subscription on_window_closed(std::function<void(App&, WindowId)> fn);
  Subscription observe_window_activation(WindowId id, std::function<void(Window&, App&)> fn);
  // Runs `fn` after each change of the window's size or state (fullscreen, minimized, shown).
  Subscription observe_window_bounds(WindowId id, std::function<void(Window&, App&)> fn);
  [[nodiscard]] std::vector<Display> displays() const;
  [[nodiscard]] std::optional<Display> display_at_point(Point p) const;
  [[nodiscard]] std::optional<Display> primary_display() const;
  void activate_application();
  // Runs `fn` from the executor once the first frame of any window has reached the screen, or
  // soon when one has already: work the first window does not need (a request to the service)
  // waits so, and does not compete with the window's start for the main thread or the loader.
  // Never runs in a program that shows no window.
  void after_first_frame(std::function<void(App&)> fn);

  // ---- quitting
  Subscription on_quit(std::function<void(App&)> fn);
  // Runs the quit observers once, then ends the host's event loop; inside an update, both wait
  // for its end.
  void quit();
  [[nodiscard]] bool quitting() const { return quitting_; }

  // ---- losing the display
  // Runs `fn` when the display has gone away (display_loss.h): the process ends as soon as the
  // observers return, with a failure status (kDisplayLostExitStatus, application.h), without a
  // quit and without static destructors. An observer finishes what must not be lost; it may
  // wait a few seconds with the executor's run_until, which then handles posted work only.
  Subscription on_display_lost(std::function<void(App&)> fn);
  // Runs those observers, once, right now (even inside the quit's observers). Inside an update
  // they cannot run, as the entities are mid-change, and nothing happens. Main thread only.
  void display_lost();

  // ---- keys and actions
  [[nodiscard]] Keymap& keymap() { return *keymap_; }
  [[nodiscard]] ActionRegistry& action_registry() { return *action_registry_; }
  // Adds one batch of key bindings.
  void bind_keys(std::vector<KeyBinding> bindings);
  // Handler of an action type for the whole application, run after the focused path's bubble.
  void on_action(std::type_index action, std::function<void(const ActionBase&, App&)> fn);
  template <class A>
  void on_action(std::function<void(const A&, App&)> fn) {
    on_action(typeid(A), [fn = std::move(fn)](const ActionBase& a, App& app) {
      fn(static_cast<const A&>(a), app);
    });
  }
  // Runs the application-wide handlers of `action`; false when there is none.
  bool dispatch_global_action(const ActionBase& action);

  // Window rendering bookkeeping: entities read during a window's render.
  void begin_render_log(std::unordered_set<EntityId>* log) { render_log_ = log; }

 private:
  friend struct detail::AppLife;
  template <class T>
  friend class Context;
  friend class Window;
  using Callbacks = std::map<std::uint64_t, std::function<void(App&)>>;
  using WindowObservers =
      std::unordered_map<WindowId, std::map<std::uint64_t, std::function<void(Window&, App&)>>>;
  struct NotifyEffect {
    EntityId id;
  };
  struct EmitEffect {
    EntityId id;
    std::type_index type;
    std::shared_ptr<const void> event;
  };
  struct DeferEffect {
    std::function<void(App&)> fn;
  };
  using Effect = std::variant<NotifyEffect, EmitEffect, DeferEffect>;

  detail::CellBase& lease(EntityId id, std::type_index type);
  void end_lease(detail::CellBase& cell);
  void handle_dropped(EntityId id);
  void release_dropped();
  void deliver(Effect& effect);
  Subscription add_callback(std::unordered_map<EntityId, Callbacks>& map, EntityId key,
                            std::function<void(App&)> fn);
  Subscription subscribe_raw(EntityId emitter, std::type_index type,
                             std::function<void(const void*, App&)> fn);
  // Adds `fn` to the `observers` (activation or bounds) of `window`.
  Subscription observe_window(WindowObservers App::*observers, WindowId window,
                              std::function<void(Window&, App&)> fn);
  // Calls the `observers` of `window` once the current update is over, if it is still open.
  void tell_window_observers(WindowObservers App::*observers, WindowId window);
  void record_read(EntityId id) {
    if (render_log_) render_log_->insert(id);
  }
  void close_window_now(WindowId id);
  // A window's host showed a frame (Window::host_frame_shown).
  void frame_shown();
  std::expected<Window*, Error> open_window_host(const WindowOptions& options);

  Executor& executor_;
  WindowSystem* const window_system_;
  Clipboard* const clipboard_;
  const AssetSource assets_;
  std::shared_ptr<detail::AppLife> life_;
  TaskOwner tasks_;

  EntityId next_entity_ = 1;
  std::uint64_t next_callback_ = 1;
  std::unordered_map<EntityId, std::unique_ptr<detail::CellBase>> cells_;
  std::vector<EntityId> dropped_;
  int update_depth_ = 0;
  bool flushing_ = false;
  bool flush_posted_ = false;
  std::deque<Effect> effects_;
  std::unordered_set<EntityId> pending_notifies_;
  std::unordered_map<EntityId, Callbacks> observers_;
  std::unordered_map<EntityId, Callbacks> release_hooks_;
  std::map<std::pair<EntityId, std::type_index>,
           std::map<std::uint64_t, std::function<void(const void*, App&)>>>
      subscribers_;
  std::unordered_map<std::type_index, std::any> globals_;
  std::unordered_set<EntityId>* render_log_ = nullptr;

  WindowId next_window_ = 1;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  std::map<std::uint64_t, std::function<void(App&, WindowId)>> window_closed_observers_;
  WindowObservers activation_observers_;
  WindowObservers bounds_observers_;
  bool first_frame_shown_ = false;
  std::vector<std::function<void(App&)>> after_first_frame_;
  Callbacks quit_observers_;
  bool quitting_ = false;
  Callbacks display_lost_observers_;
  bool display_lost_ = false;
  std::unordered_map<std::type_index, std::vector<std::function<void(const ActionBase&, App&)>>>
      global_action_handlers_;
  std::unique_ptr<Keymap> keymap_;
  std::unique_ptr<ActionRegistry> action_registry_;
  std::unique_ptr<LayoutDump> layout_dump_;  // null unless a test asked for one
};

}  // namespace kit

#include "platform/kit/app/app_impl.h"
