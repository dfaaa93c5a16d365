/*
 * Keeps one set of openers per App and creates it on first access through either function, so a
 * weak pointer taken before a view registers still leads to the set filled later.
 */
#include "apps/desktop/src/state/call/call_window_views.h"

namespace orvix_desktop::call {
namespace {

struct GlobalCallWindowViews {
  std::shared_ptr<CallWindowViews> views;
};

std::shared_ptr<CallWindowViews>& views_of(kit::App& app) {
  if (!app.has_global<GlobalCallWindowViews>()) {
    app.set_global(GlobalCallWindowViews{std::make_shared<CallWindowViews>()});
  }
  return app.global<GlobalCallWindowViews>().views;
}

}  // namespace

CallWindowViews& call_window_views(kit::App& app) { return *views_of(app); }

std::weak_ptr<CallWindowViews> call_window_views_life(kit::App& app) { return views_of(app); }

}  // namespace orvix_desktop::call
