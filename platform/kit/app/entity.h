// Handles of entities: state owned by the App and reached through handles.
//
// Entity<T> is a strong handle: the entity lives while one exists (its release runs at the next
// effect flush after the last one is dropped). WeakEntity<T> does not keep it alive;
// upgrade() gives a strong handle while the entity lives. Handles are cheap to copy and belong to
// the main thread. Read and change the value through the App (app.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <typeindex>

namespace kit {

using EntityId = std::uint64_t;

namespace detail {

// Tells the App when the last strong handle of an entity is gone.
struct ReleaseSink {
  virtual ~ReleaseSink() = default;
  virtual void handle_dropped(EntityId id) = 0;
};

struct EntityRef {
  EntityRef(EntityId id, std::weak_ptr<ReleaseSink> sink) : id(id), sink(std::move(sink)) {}
  ~EntityRef() {
    if (auto s = sink.lock()) s->handle_dropped(id);
  }
  EntityId id;
  std::weak_ptr<ReleaseSink> sink;
};

}  // namespace detail

template <class T>
class WeakEntity;

template <class T>
class Entity {
 public:
  explicit Entity(std::shared_ptr<detail::EntityRef> ref) : ref_(std::move(ref)) {}

  [[nodiscard]] EntityId id() const { return ref_->id; }
  [[nodiscard]] WeakEntity<T> downgrade() const { return WeakEntity<T>(ref_); }
  friend bool operator==(const Entity& a, const Entity& b) { return a.id() == b.id(); }

  const std::shared_ptr<detail::EntityRef>& ref() const { return ref_; }

 private:
  std::shared_ptr<detail::EntityRef> ref_;
};

template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  explicit WeakEntity(const std::shared_ptr<detail::EntityRef>& ref) : ref_(ref), id_(ref->id) {}

  [[nodiscard]] EntityId id() const { return id_; }
  [[nodiscard]] std::optional<Entity<T>> upgrade() const {
    if (auto ref = ref_.lock()) return Entity<T>(std::move(ref));
    return std::nullopt;
  }

 private:
  std::weak_ptr<detail::EntityRef> ref_;
  EntityId id_ = 0;
};

// A strong handle whose type is known only at run time (a window's root view).
class AnyEntity {
 public:
  template <class T>
  explicit AnyEntity(const Entity<T>& e) : ref_(e.ref()), type_(typeid(T)) {}

  [[nodiscard]] EntityId id() const { return ref_->id; }
  [[nodiscard]] std::type_index type() const { return type_; }
  template <class T>
  [[nodiscard]] std::optional<Entity<T>> downcast() const {
    if (type_ != typeid(T)) return std::nullopt;
    return Entity<T>(ref_);
  }

 private:
  std::shared_ptr<detail::EntityRef> ref_;
  std::type_index type_;
};

}  // namespace kit
