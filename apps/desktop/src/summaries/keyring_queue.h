// Changes of provider keys in the keyring, run off the main thread one after another in the
// order they were asked for, so that a key saved and then removed at once ends removed. Each
// change's `done` runs on the main thread after it, with its outcome (the keyring's error text
// on failure, never the key).
//
// Usage (main thread):
//   queue_keyring_change(app, [store, target, value] { return write(*store, target, value); },
//                        [](kit::App& app, KeyringOutcome outcome) { ... });
//
// The queue is the application's; a change already queued runs even when its asker is gone.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace kit {
class App;
}

namespace orvix_desktop::summaries {

using KeyringOutcome = std::expected<void, std::string>;

void queue_keyring_change(kit::App& app, std::function<KeyringOutcome()> change,
                          std::function<void(kit::App&, KeyringOutcome)> done);

}  // namespace orvix_desktop::summaries
