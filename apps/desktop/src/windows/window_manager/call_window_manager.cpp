/*
 * Reconciles a call's open windows with the set its state asks for. A run prunes data of vanished
 * screens, reads the Call into a plain view, and takes the window record out of the Call; it then
 * closes and opens window by window and puts the record back at the end. The record and the
 * remembered places live type-erased in the Call and are created on first use. Closing is posted
 * to the executor, while opening happens directly through the registered views. A window that
 * fails to open is logged and left out of the record, so the next run tries again.
 */
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <set>

#include "apps/desktop/src/state/call/call_window_views.h"
#include "apps/desktop/src/windows/window_manager/window_plan.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::window_manager {

using call::Call;
using call::ScreenKey;
namespace win = orvix_linux::window;

namespace {

// How long after opening a fullscreen share its controls_until lies.
constexpr auto kFullscreenControls = std::chrono::milliseconds(2500);

// Creates the record on first use, so it needs a mutable Call. The cast throws std::bad_any_cast
// if the field holds another type.
CallWindows& windows_of(Call& call) {
  if (!call.windows.has_value()) call.windows = CallWindows{};
  return std::any_cast<CallWindows&>(call.windows);
}

// Same scheme as windows_of, for the remembered places.
RememberedBounds& bounds_of(Call& call) {
  if (!call.window_entries.has_value()) call.window_entries = RememberedBounds{};
  return std::any_cast<RememberedBounds&>(call.window_entries);
}

// Identity and track together, so two tracks shared under one identity count as two screens with a
// window each.
ScreenKey key_of(const call::Screen& screen) { return {screen.identity, screen.track}; }

std::string describe(const kit::Error& error) { return error.message; }

// Posts the removal of a window; it does nothing once the App is gone or quitting, or when the
// window has gone meanwhile.
void remove_later(kit::App& app, kit::AnyWindowHandle handle) {
  // The app is captured by reference, so the weak life token must be checked before the app is
  // touched, quitting() included.
  app.executor().post([&app, life = call::call_window_views_life(app), handle] {
    if (!life.lock() || app.quitting()) return;
    app.close_window(handle.id());
  });
}

// Tells a fullscreen share that its share ended, from a task of its own.
void tell_share_ended_later(kit::App& app, kit::AnyWindowHandle handle) {
  // The views are looked up when the task runs, through the same token that shows the app is still
  // there.
  app.executor().post([&app, life = call::call_window_views_life(app), handle] {
    auto views = life.lock();
    if (!views || app.quitting() || !views->share_ended) return;
    (void)views->share_ended(app, handle);  // a window gone meanwhile: nothing to tell
  });
}

std::expected<kit::AnyWindowHandle, kit::Error> open_with(const call::OpenCallWindow& opener,
                                                          kit::App& app,
                                                          const kit::WindowOptions& options,
                                                          const call::CallWindowArgs& args) {
  // A view that was not registered becomes an ordinary error, so callers handle it exactly like a
  // failed open.
  if (!opener) {
    return std::unexpected(kit::Error{kit::Error::Kind::WindowSystem, "no view for this window"});
  }
  return opener(app, options, args);
}

// Does nothing when the handle no longer leads to a window.
void round_window(kit::App& app, kit::AnyWindowHandle handle, double radius) {
  if (kit::Window* w = app.window(handle.id())) win::set_window_corner_radius(app, *w, radius);
}

// The window's place in the layer's coordinates, when it still exists and is native.
std::optional<win::Rect> current_bounds(kit::App& app, kit::AnyWindowHandle handle) {
  kit::Window* w = app.window(handle.id());
  win::WindowLayer* layer = win::window_layer(app);
  if (!w || !layer) return std::nullopt;
  const auto id = win::native_handle(app, *w);
  if (!id) return std::nullopt;
  return win::window_logical_bounds(layer->native(), *id);
}

// Tests the centre of the rectangle, not its corners. A place at x 1800 and 640 wide has its
// centre at 2120, so on a single display 1920 wide it is rejected although its left edge is
// visible.
bool on_a_display(kit::App& app, const win::Rect& r) {
  win::WindowLayer* layer = win::window_layer(app);
  return layer && win::display_at_point(layer->native(), r.x + r.w / 2, r.y + r.h / 2);
}

// What one run reads of the Call.
struct CallView {
  // Entities and fullscreen choices are kept by key, because the plan itself deals only in keys.
  WantedWindows wanted;
  std::map<ScreenKey, kit::Entity<call::Screen>> screens;
  std::map<ScreenKey, std::optional<kit::AnyWindowHandle>> fullscreen_choice;
  std::string name;
};

// `has_widget`: the floating widget's view is part of this build. Without it the call window
// takes the widget's place, so a call always has a window to see and leave it by; the screen
// and transcript windows stay as they are beside the widget.
CallView read_call(kit::App& app, const Call& c, bool has_widget) {
  CallView view;
  // Copies just what the plan depends on, which keeps wanted_windows free of the app and its
  // entities.
  CallShape shape{.ended = c.leg == call::Leg::Ended,
                  .away = c.away,
                  .use_call_window = c.regular_window,
                  .show_transcript = c.transcript_shown};
  for (const auto& screen : c.screens) {
    const ScreenKey key = key_of(app.read(screen));
    shape.screens.push_back(key);
    view.screens.emplace(key, screen);
  }
  // An entry's presence means fullscreen; its value, which may be empty, is only used to choose
  // the display.
  for (const auto& [key, window] : c.screen_windows) {
    shape.fullscreen.insert(key);
    view.fullscreen_choice.emplace(key, window);
  }
  view.wanted = wanted_windows(shape);
  // Only the capsule is exchanged. An ended or away call wants no capsule, so it does not gain a
  // call window here.
  if (view.wanted.capsule && !has_widget) {
    view.wanted.capsule = false;
    view.wanted.call_window = true;
  }
  view.name = c.room_name;
  return view;
}

// Prefers the display that the chosen window is on. If that window is gone, has no display, or its
// display is not in the app's list, the primary display is used, which may itself be absent.
std::optional<kit::Display> fullscreen_display(kit::App& app,
                                               const std::optional<kit::AnyWindowHandle>& choice) {
  if (choice) {
    if (kit::Window* w = app.window(choice->id())) {
      if (auto d = w->display()) {
        for (const auto& display : app.displays()) {
          if (display.id == d->id) return display;
        }
      }
    }
  }
  return app.primary_display();
}

bool contains(const std::vector<ScreenKey>& keys, const ScreenKey& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// The pointer form of any_cast yields null for an empty field, so reading neither throws nor
// creates a record. The reference points into the Call, or to a static empty record, and callers
// should not keep it across a run, which empties and refills the record.
const CallWindows& recorded_windows(const Call& call) {
  static const CallWindows kNone;
  const auto* record = std::any_cast<CallWindows>(&call.windows);
  return record ? *record : kNone;
}

// Reads like recorded_windows: an unset field gives a shared empty map.
const RememberedBounds& remembered_bounds(const Call& call) {
  static const RememberedBounds kNone;
  const auto* bounds = std::any_cast<RememberedBounds>(&call.window_entries);
  return bounds ? *bounds : kNone;
}

void schedule_sync_call_windows(kit::App& app, kit::Entity<Call> call) {
  app.defer([call = std::move(call)](kit::App& a) { sync_call_windows(a, call); });
}

void sync_call_windows(kit::App& app, const kit::Entity<Call>& call_entity) {
  // 1. Forget fullscreen requests and places of screens that are gone.
  app.update(call_entity, [&](Call& c, kit::Context<Call>& cx) {
    // Gathers the keys first, so both maps are pruned against the same set. A screen shared again
    // later under the same key then starts floating and in the cascade, not with its old request
    // or place.
    std::set<ScreenKey> keys;
    for (const auto& screen : c.screens) keys.insert(key_of(cx.app().read(screen)));
    std::erase_if(c.screen_windows, [&](const auto& entry) { return !keys.contains(entry.first); });
    std::erase_if(bounds_of(c), [&](const auto& entry) { return !keys.contains(entry.first); });
  });

  // 2-4. What is wanted; the places known so far; the record, taken out for this run.
  const CallView view = read_call(app, app.read(call_entity),
                                  static_cast<bool>(call::call_window_views(app).capsule));
  const WantedWindows& wanted = view.wanted;
  // A copy, so that looking up places does not hold a reference into the Call while windows are
  // being opened.
  RememberedBounds known = remembered_bounds(app.read(call_entity));
  // From here until the last line the Call holds an empty record. An early return in between would
  // lose track of the open windows, and the next run would open them a second time; failures below
  // therefore log and go on.
  CallWindows record = app.update(call_entity, [](Call& c, kit::Context<Call>&) {
    return std::exchange(windows_of(c), CallWindows{});
  });

  // Without a display the work area stays empty, and the option functions use their fixed origins.
  const auto primary = app.primary_display();
  const std::optional<kit::Rect> work =
      primary ? std::optional<kit::Rect>(primary->work()) : std::nullopt;
  const kit::Point base = cascade_base(work);  // 5.
  const call::CallWindowViews& views = call::call_window_views(app);

  // 6. The floating widget.
  if (record.capsule_window && !wanted.capsule) {
    remove_later(app, *record.capsule_window);
    record.capsule_window.reset();
  } else if (!record.capsule_window && wanted.capsule) {
    // On failure the field stays empty, which is what makes the next run try again.
    auto opened = open_with(views.capsule, app, capsule_options(work), {.call = call_entity});
    if (opened) {
      round_window(app, *opened, 0);
      record.capsule_window = *opened;
    } else {
      logging::logger(logging::Target::Widget)->warn("open capsule: {}", describe(opened.error()));
    }
  }

  // 7. Floating screen windows: close those no longer floating, remembering where they were.
  RememberedBounds closing;
  // Advances by hand because erase invalidates the iterator and returns the next one.
  for (auto it = record.screen_windows.begin(); it != record.screen_windows.end();) {
    if (contains(wanted.floating, it->first)) {
      ++it;
      continue;
    }
    // The place is kept only while the screen is still shared, for example when it goes fullscreen
    // or the call changes to the call window. For an ended or away call all_keys is empty, so
    // nothing is recorded. The bounds can still be read here, as the removal is only posted.
    if (contains(wanted.all_keys, it->first)) {
      if (auto bounds = current_bounds(app, it->second)) closing[it->first] = *bounds;
    }
    remove_later(app, it->second);
    it = record.screen_windows.erase(it);
  }
  if (!closing.empty()) {
    for (const auto& [key, bounds] : closing) known[key] = bounds;
    // Written to the Call so that a later run can reopen the screen's window where it was.
    app.update(call_entity, [&](Call& c, kit::Context<Call>&) {
      for (const auto& [key, bounds] : closing) bounds_of(c)[key] = bounds;
    });
  }
  for (const ScreenKey& key : wanted.floating) {
    if (record.screen_windows.contains(key)) continue;
    std::optional<win::Rect> remembered;
    // A place whose centre is on no display any more, say after a monitor was unplugged, is
    // ignored and the window joins the cascade instead.
    if (auto it = known.find(key); it != known.end() && on_a_display(app, it->second)) {
      remembered = it->second;
    }
    const float width = remembered ? static_cast<float>(remembered->w) : kScreenWindowWidth;
    // The number of windows already recorded is the cascade step, so with two open the next one
    // lies 64 right of and below the base. A window with a remembered place starts hidden, so it
    // does not show at the cascade position first.
    const auto options =
        screen_window_options(base, record.screen_windows.size(), width, remembered.has_value());
    auto opened = open_with(views.screen_window, app, options,
                            {.call = call_entity,
                             .screen = view.screens.at(key),
                             .width = width,
                             .remembered = remembered});
    if (!opened) {
      logging::logger(logging::Target::ScreenWindow)
          ->warn("open screen window: {}", describe(opened.error()));
      // The key stays out of the record, and the remaining screens are still handled.
      continue;
    }
    // The remembered place is in the window layer's coordinates, with y upward, so it goes through
    // the layer and not through the window options. This also restores the height, which the
    // options derive from the width.
    if (kit::Window* w = app.window(opened->id()); w && remembered) {
      if (auto id = win::native_handle(app, *w)) {
        win::place_windows(app, {{.radius = 14,
                                  .hwnd = *id,
                                  .x = remembered->x,
                                  .y = remembered->y,
                                  .w = remembered->w,
                                  .h = remembered->h}});
      }
    }
    round_window(app, *opened, 14);
    // Recorded inside the loop, so the next screen of this run gets the next cascade step.
    record.screen_windows.emplace(key, *opened);
  }

  // 8. Fullscreen shares.
  for (auto it = record.fullscreen_windows.begin(); it != record.fullscreen_windows.end();) {
    if (contains(wanted.fullscreen, it->first)) {
      ++it;
      continue;
    }
    // A screen still shared has merely left fullscreen, so its window is closed directly.
    if (contains(wanted.all_keys, it->first)) {
      remove_later(app, it->second);
    } else {
      // The share is over (or the call is): the view says so and closes itself.
      tell_share_ended_later(app, it->second);
    }
    it = record.fullscreen_windows.erase(it);
  }
  for (const ScreenKey& key : wanted.fullscreen) {
    if (record.fullscreen_windows.contains(key)) continue;
    const auto& screen = view.screens.at(key);
    // The lookup cannot miss: the plan puts a key into fullscreen only if it was in the set filled
    // together with fullscreen_choice.
    const auto display = fullscreen_display(app, view.fullscreen_choice.at(key));
    // The end of the controls' time is taken from the executor's clock at the moment of opening.
    auto opened =
        open_with(views.fullscreen, app, fullscreen_options(display, app.read(screen).name),
                  {.call = call_entity,
                   .screen = screen,
                   .controls_until = app.executor().now() + kFullscreenControls});
    if (!opened) {
      logging::logger(logging::Target::Fullscreen)
          ->warn("open fullscreen share: {}", describe(opened.error()));
      continue;
    }
    record.fullscreen_windows.emplace(key, *opened);
  }

  // 9. The call window.
  if (record.call_window && !wanted.call_window) {
    remove_later(app, *record.call_window);
    record.call_window.reset();
  } else if (!record.call_window && wanted.call_window) {
    auto opened =
        open_with(views.regular, app, call_window_options(work, view.name), {.call = call_entity});
    if (opened) {
      record.call_window = *opened;
    } else {
      logging::logger(logging::Target::CallWindow)
          ->warn("open call window: {}", describe(opened.error()));
    }
  }

  // 10. The transcript window.
  if (record.transcript_window && !wanted.transcript) {
    remove_later(app, *record.transcript_window);
    record.transcript_window.reset();
  } else if (!record.transcript_window && wanted.transcript) {
    // The size is passed to the view as well as set in the options, both from kTranscriptSize.
    auto opened = open_with(views.transcript, app, transcript_options(work),
                            {.call = call_entity, .size = kTranscriptSize});
    if (opened) {
      round_window(app, *opened, 16);
      record.transcript_window = *opened;
    } else {
      logging::logger(logging::Target::Transcript)
          ->warn("open transcript window: {}", describe(opened.error()));
    }
  }

  // 11-12.
  logging::logger(logging::Target::Call)
      ->debug("call windows: capsule {}, {} screen shares ({} fullscreen), call window {}",
              record.capsule_window.has_value(), record.screen_windows.size(),
              record.fullscreen_windows.size(), record.call_window.has_value());
  // Gives the record back; only now does recorded_windows show the result of this run.
  app.update(call_entity, [&](Call& c, kit::Context<Call>&) { windows_of(c) = std::move(record); });
}

}  // namespace orvix_desktop::window_manager
