/*
 * Runs the App's entities and effects. An update leases its entity and raises update_depth_;
 * notifications, events and deferred steps made meanwhile are queued. When the outermost lease
 * ends, flush_effects() delivers them and then releases entities whose handles are gone, looping
 * while callbacks queue more. Cancel functions and posted flushes reach the App through a weak
 * reference to its AppLife, so they do nothing once it is destroyed.
 */
#include "platform/kit/app/app.h"

#include "platform/kit/input/action_registry.h"
#include "platform/kit/input/keymap.h"
#include "platform/kit/app/layout_dump.h"
#include "platform/kit/app/window.h"

namespace kit {

void detail::AppLife::handle_dropped(EntityId id) { app->handle_dropped(id); }

App::App(AppDeps deps)
    : executor_(deps.executor),
      window_system_(deps.window_system),
      clipboard_(deps.clipboard),
      assets_(std::move(deps.assets)),
      life_(std::make_shared<detail::AppLife>(this)),
      keymap_(std::make_unique<Keymap>()),
      action_registry_(std::make_unique<ActionRegistry>()),
      layout_dump_(deps.layout_dump_file ? std::make_unique<LayoutDump>(*deps.layout_dump_file)
                                         : LayoutDump::from_environment()) {
  mark_main_thread();
  set_current_executor(&executor_);
}

App::~App() {
  // Cut off first, so that a subscription cancelled by anything destroyed below finds no App and
  // leaves the maps alone.
  life_->app = nullptr;
  life_.reset();
  // The tasks go first, while what their locals may point to is still there.
  tasks_.destroy_all();
  windows_.clear();
  cells_.clear();
  // Ends what the destructors of windows and entities may have spawned since the first pass.
  tasks_.destroy_all();
  if (current_executor() == &executor_) set_current_executor(nullptr);
}

detail::CellBase& App::lease(EntityId id, std::type_index type) {
  KIT_DCHECK_MAIN_THREAD();
  auto it = cells_.find(id);
  if (it == cells_.end()) fatal("update of a released entity");
  // The map holds the cell by pointer, so this reference stays good when the update inserts
  // entities and the map rehashes.
  detail::CellBase& cell = *it->second;
  if (cell.type != type) fatal("entity updated as the wrong type");
  if (cell.leased) {
    fatal("entity " + demangled_name(type.name()) + " updated while it is already being updated");
  }
  cell.leased = true;
  ++update_depth_;
  return cell;
}

void App::end_lease(detail::CellBase& cell) {
  // Cleared before the flush, so that observers may update this entity again. With B updated
  // inside A the depth goes 1, 2, 1, 0, and only the last step delivers.
  cell.leased = false;
  --update_depth_;
  flush_effects();
}

void App::handle_dropped(EntityId id) {
  dropped_.push_back(id);
  // An update ends in a flush, a running flush loops until dropped_ is empty, and a posted one
  // takes this id too.
  if (update_depth_ > 0 || flushing_ || flush_posted_) return;
  // Releases run at a flush; one is scheduled so that a handle dropped outside any update is
  // released soon, never from inside the destructor that dropped it.
  flush_posted_ = true;
  executor_.post([life = std::weak_ptr<detail::AppLife>(life_)] {
    if (auto l = life.lock(); l && l->app) {
      l->app->flush_posted_ = false;
      l->app->flush_effects();
    }
  });
}

void App::notify(EntityId id) {
  // Three notifies of one entity within an update queue one effect, as the id stays pending until
  // delivery. It is taken off before the observers run, so a notify made by one of them is queued
  // anew.
  if (pending_notifies_.insert(id).second) effects_.push_back(NotifyEffect{id});
  flush_effects();
}

void App::defer(std::function<void(App&)> fn) {
  effects_.push_back(DeferEffect{std::move(fn)});
  flush_effects();
}

void App::flush_effects() {
  if (update_depth_ > 0 || flushing_) return;
  flushing_ = true;
  for (;;) {
    // Releases wait until no effect is queued, so an entity's pending notifications go out before
    // it does, and effects from a release hook come before the next release.
    if (!effects_.empty()) {
      Effect effect = std::move(effects_.front());
      effects_.pop_front();
      deliver(effect);
    } else if (!dropped_.empty()) {
      release_dropped();
    } else {
      break;
    }
  }
  flushing_ = false;
}

void App::deliver(Effect& effect) {
  if (auto* n = std::get_if<NotifyEffect>(&effect)) {
    pending_notifies_.erase(n->id);
    for (auto& [window_id, window] : windows_) window->entity_notified(n->id);
    auto it = observers_.find(n->id);
    if (it == observers_.end()) return;
    // Callbacks may add or cancel observers, so the keys are copied and each is looked up again:
    // one cancelled meanwhile is skipped, one added waits for the next notification.
    std::vector<std::uint64_t> keys;
    for (auto& [key, fn] : it->second) keys.push_back(key);
    for (auto key : keys) {
      auto obs = observers_.find(n->id);
      if (obs == observers_.end()) return;
      auto cb = obs->second.find(key);
      if (cb == obs->second.end()) continue;
      // A copy, as the callback may cancel its own subscription and so destroy the stored
      // function.
      auto fn = cb->second;
      fn(*this);
    }
  } else if (auto* e = std::get_if<EmitEffect>(&effect)) {
    const auto key = std::pair{e->id, e->type};
    auto it = subscribers_.find(key);
    if (it == subscribers_.end()) return;
    std::vector<std::uint64_t> keys;
    for (auto& [k, fn] : it->second) keys.push_back(k);
    for (auto k : keys) {
      auto subs = subscribers_.find(key);
      if (subs == subscribers_.end()) return;
      auto cb = subs->second.find(k);
      if (cb == subs->second.end()) continue;
      auto fn = cb->second;
      fn(e->event.get(), *this);
    }
  } else if (auto* d = std::get_if<DeferEffect>(&effect)) {
    d->fn(*this);
  }
}

void App::release_dropped() {
  const EntityId id = dropped_.front();
  dropped_.erase(dropped_.begin());
  if (!cells_.contains(id)) return;
  // Taken out of the map first, so a hook that cancels a subscription does not change the list
  // being walked. The entity stays in cells_ meanwhile, where on_release() looks for its value.
  if (auto hooks = release_hooks_.extract(id)) {
    for (auto& [key, fn] : hooks.mapped()) fn(*this);
  }
  observers_.erase(id);
  std::erase_if(subscribers_, [id](const auto& entry) { return entry.first.first == id; });
  // The value is destroyed after it left the map: its destructor may drop other handles.
  auto cell = cells_.extract(id);
}

Subscription App::add_callback(std::unordered_map<EntityId, Callbacks>& map, EntityId key,
                               std::function<void(App&)> fn) {
  const auto id = next_callback_++;
  map[key].emplace(id, std::move(fn));
  // `map` is captured by reference, so it must be a member of the App: the life check then covers
  // it.
  return Subscription([life = std::weak_ptr<detail::AppLife>(life_), &map, key, id] {
    auto l = life.lock();
    if (!l || !l->app) return;
    auto it = map.find(key);
    if (it == map.end()) return;
    it->second.erase(id);
    if (it->second.empty()) map.erase(it);
  });
}

Subscription App::observe(EntityId id, std::function<void(App&)> fn) {
  return add_callback(observers_, id, std::move(fn));
}

Subscription App::subscribe_raw(EntityId emitter, std::type_index type,
                                std::function<void(const void*, App&)> fn) {
  const auto id = next_callback_++;
  // The event's exact type is part of the key: a subscriber to a base class does not get events
  // emitted as a derived one.
  const auto key = std::pair{emitter, type};
  subscribers_[key].emplace(id, std::move(fn));
  return Subscription([life = std::weak_ptr<detail::AppLife>(life_), key, id] {
    auto l = life.lock();
    if (!l || !l->app) return;
    auto& subs = l->app->subscribers_;
    auto it = subs.find(key);
    if (it == subs.end()) return;
    it->second.erase(id);
    if (it->second.empty()) subs.erase(it);
  });
}

void App::bind_keys(std::vector<KeyBinding> bindings) { keymap_->bind(std::move(bindings)); }

Subscription App::on_display_lost(std::function<void(App&)> fn) {
  const auto id = next_callback_++;
  display_lost_observers_.emplace(id, std::move(fn));
  return Subscription([life = std::weak_ptr<detail::AppLife>(life_), id] {
    if (auto l = life.lock(); l && l->app) l->app->display_lost_observers_.erase(id);
  });
}

Subscription App::on_quit(std::function<void(App&)> fn) {
  const auto id = next_callback_++;
  quit_observers_.emplace(id, std::move(fn));
  return Subscription([life = std::weak_ptr<detail::AppLife>(life_), id] {
    if (auto l = life.lock(); l && l->app) l->app->quit_observers_.erase(id);
  });
}

}  // namespace kit
