/*
 * Keeps the hooks in one App global, so registration and lookup share the same object.
 */
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"

#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {
namespace {

// A type of its own, as App globals are found by type.
struct GlobalCapsuleHooks {
  CapsuleHooks hooks;
};

}  // namespace

CapsuleHooks& capsule_hooks(kit::App& app) {
  if (!app.has_global<GlobalCapsuleHooks>()) app.set_global(GlobalCapsuleHooks{});
  return app.global<GlobalCapsuleHooks>().hooks;
}

}  // namespace orvix_desktop::widget
