#pragma once

// The store read from "local.json" after the program has already run a while on the defaults.
//
// The desktop opens its first window before the file is read (a large store takes seconds).
// What the person or the service changed meanwhile lives in the Shell's store, on top of the
// defaults; when the read store arrives, `merge_loaded_store` puts those changes on it, so that
// neither the file's contents nor this run's edits are lost:
//   - a name set in this run wins;
//   - the room list and its principal of this run win once this run has either (the service's
//     list is fresher than the cached one);
//   - bookmarks and hidden rooms of this run are added to the read ones, this run's local name
//     winning for a room named in both;
//   - the calls that ended in this run go in front of the read history, newest first, within
//     the history's bound;
//   - each settings group changed in this run (not at its defaults any more) wins as a whole.
// Pure; any thread.

#include "core/store/store.h"

namespace orvix_core::store {

[[nodiscard]] Store merge_loaded_store(Store loaded, Store meanwhile);

}  // namespace orvix_core::store
