// Template definitions of App and Context; included by app.h only.
#pragma once

namespace kit {

// Gives typed access to the App's cells, which are stored without their type. An update leases a
// cell, runs the caller's function on its value and ends the lease; Context's methods go through
// the App with the entity's own id. new_entity() makes the handle before the value, so the builder
// can already subscribe with it, but the cell exists only after the builder returns and reading or
// updating it earlier is fatal. The raised update_depth_ holds effects back until then.
template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  KIT_DCHECK_MAIN_THREAD();
  const EntityId id = next_entity_++;
  Entity<T> entity(std::make_shared<detail::EntityRef>(
      id, std::weak_ptr<detail::ReleaseSink>(std::shared_ptr<detail::ReleaseSink>(life_))));
  ++update_depth_;
  {
    Context<T> cx(*this, entity);
    auto cell = std::make_unique<detail::Cell<T>>(build(cx));
    cells_.emplace(id, std::move(cell));
  }
  --update_depth_;
  flush_effects();
  return entity;
}

template <class T>
const T& App::read(const Entity<T>& entity) {
  KIT_DCHECK_MAIN_THREAD();
  auto it = cells_.find(entity.id());
  if (it == cells_.end()) fatal("read of a released entity");
  if (it->second->leased) {
    fatal("entity " + demangled_name(typeid(T).name()) + " read while it is being updated");
  }
  record_read(entity.id());
  // No lease is taken, so the reference shows later updates and ends with the entity's release.
  return static_cast<detail::Cell<T>&>(*it->second).value;
}

template <class T, class F>
decltype(auto) App::update(const Entity<T>& entity, F&& fn) {
  auto& cell = static_cast<detail::Cell<T>&>(lease(entity.id(), typeid(T)));
  record_read(entity.id());
  // Ends the lease however `fn` leaves. The flush this may start runs after the return value is
  // made but before the caller gets it.
  struct EndLease {
    App& app;
    detail::CellBase& cell;
    ~EndLease() { app.end_lease(cell); }
  } end{*this, cell};
  Context<T> cx(*this, entity);
  return std::forward<F>(fn)(cell.value, cx);
}

template <class T, class F>
bool App::update_weak(const WeakEntity<T>& entity, F&& fn) {
  auto strong = entity.upgrade();
  // A handle can lack a cell, as while new_entity() is still building; update() would be fatal
  // there, so this is checked first.
  if (!strong || !entity_alive(strong->id())) return false;
  update(*strong, std::forward<F>(fn));
  return true;
}

template <class E>
void App::emit(EntityId emitter, E event) {
  effects_.push_back(EmitEffect{emitter, typeid(E), std::make_shared<const E>(std::move(event))});
  flush_effects();
}

template <class E>
Subscription App::subscribe(EntityId emitter, std::function<void(const E&, App&)> fn) {
  return subscribe_raw(emitter, typeid(E), [fn = std::move(fn)](const void* event, App& app) {
    // The cast holds because emit() files each event under typeid(E), the key used here.
    fn(*static_cast<const E*>(event), app);
  });
}

template <class T>
Subscription App::on_release(const Entity<T>& entity, std::function<void(T&, App&)> fn) {
  const EntityId id = entity.id();
  return add_callback(release_hooks_, id, [this, id, fn = std::move(fn)](App& app) {
    auto it = cells_.find(id);
    if (it != cells_.end()) fn(static_cast<detail::Cell<T>&>(*it->second).value, app);
  });
}

template <class T>
void Context<T>::notify() {
  app_.notify(self_.id());
}

template <class T>
template <class E>
void Context<T>::emit(E event) {
  app_.emit(self_.id(), std::move(event));
}

template <class T>
template <class O>
Subscription Context<T>::observe(const Entity<O>& other, std::function<void(T&, Context<T>&)> fn) {
  // The observing entity is held weakly, so the callback does not keep it alive and does nothing
  // once it is gone.
  return app_.observe(other.id(), [weak = weak_entity(), fn = std::move(fn)](App& app) {
    app.update_weak(weak, fn);
  });
}

template <class T>
template <class E, class O>
Subscription Context<T>::subscribe(const Entity<O>& other,
                                   std::function<void(T&, const E&, Context<T>&)> fn) {
  return app_.subscribe<E>(
      other.id(), [weak = weak_entity(), fn = std::move(fn)](const E& event, App& app) {
        app.update_weak(weak, [&](T& value, Context<T>& cx) { fn(value, event, cx); });
      });
}

template <class T>
void Context<T>::defer(std::function<void(T&, Context<T>&)> fn) {
  // When the entity is released before its turn comes, `fn` is dropped without running.
  app_.defer([weak = weak_entity(), fn = std::move(fn)](App& app) { app.update_weak(weak, fn); });
}

}  // namespace kit
