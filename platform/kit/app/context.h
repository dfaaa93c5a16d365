// Context<T>: what an entity's update closure can do to its own entity and the App.
//
// Made by App::update / App::new_entity and valid for the closure's call only (do not store it).
// Main thread only.
#pragma once

#include <functional>

#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"

namespace kit {

class App;

template <class T>
class Context {
 public:
  Context(App& app, Entity<T> self) : app_(app), self_(std::move(self)) {}
  Context(const Context&) = delete;

  [[nodiscard]] App& app() { return app_; }
  [[nodiscard]] EntityId entity_id() const { return self_.id(); }
  [[nodiscard]] const Entity<T>& entity() const { return self_; }
  [[nodiscard]] WeakEntity<T> weak_entity() const { return self_.downgrade(); }

  // Queues a change notification of this entity (merged with others not yet delivered).
  void notify();
  // Queues `event` for this entity's subscribers of type E.
  template <class E>
  void emit(E event);

  // Calls `fn` inside an update of this entity after each notify of `other`, while both live.
  template <class O>
  Subscription observe(const Entity<O>& other, std::function<void(T&, Context<T>&)> fn);
  // Calls `fn` inside an update of this entity for each E emitted by `other`.
  template <class E, class O>
  Subscription subscribe(const Entity<O>& other, std::function<void(T&, const E&, Context<T>&)> fn);
  // Runs `fn` inside an update of this entity after the current update cycle; skipped when the
  // entity has been released by then.
  void defer(std::function<void(T&, Context<T>&)> fn);

 private:
  App& app_;
  Entity<T> self_;
};

}  // namespace kit
