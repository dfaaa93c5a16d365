// Hold-to-talk: with the call setting on, a muted user talks while holding the right Ctrl key.
//
//   app.set_global(TalkKeys{.reader = fake});          // tests; the program opens X11 itself
//   kit::Task<void> poll = poll_hold_to_talk(app, weak_call);
//
// The key must be held 200 ms before the microphone opens; it closes on release. A hold during
// which another key or mouse button is used (a Ctrl shortcut) never opens the microphone and
// closes it when it was open. The key is watched globally through the App's TalkKeys, on the
// main thread, inside updates of the Call; the poll ends when the Call goes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"
#include "platform/kit/async/task.h"
#include "platform/linux/keys/key_state.h"

namespace orvix_desktop::call {

// How long the talk key must be held before the microphone opens.
inline constexpr Duration kTalkKeyHoldTime = std::chrono::milliseconds(200);
// Other input this long before the first tick that saw the talk key down still spoils the press.
inline constexpr Duration kTalkKeySpoilMargin = std::chrono::milliseconds(50);
// Tick periods: watching the key closely, watching it, and with the setting off.
inline constexpr Duration kTalkKeyFastTick = std::chrono::milliseconds(50);
inline constexpr Duration kTalkKeyTick = std::chrono::milliseconds(400);
inline constexpr Duration kTalkKeyIdleTick = std::chrono::seconds(2);

// The talk-key watch of the program, shared by its calls: an App global, opened on first use.
struct TalkKeys {
  std::shared_ptr<orvix_linux::keys::KeyState> reader;  // null: no X11 to read
  // Why there is no reader, or (on Wayland without global shortcuts, with the reader of
  // XWayland, which sees only keys typed into X windows) why it is not the desktop's; told once.
  std::string unavailable;
  std::string notice;  // what the call shows then; empty: the X11 notice
  // The last tick at which other input was seen; none before the first.
  std::optional<Instant> last_input;
  bool told = false;
  // How many calls' ticks read the keys now (their Call::talk_keys_follow). The reader follows
  // presses between reads only while there is one, so that no input queues for it between
  // calls, with the setting off or while stepped away.
  std::shared_ptr<int> followers = std::make_shared<int>(0);
};

// A call's share in following presses; the last one to go stops the reader following them.
struct TalkKeysFollow {
  std::weak_ptr<orvix_linux::keys::KeyState> reader;
  std::shared_ptr<int> followers;
  ~TalkKeysFollow();
};

// The App's TalkKeys; the first call opens the reader unless a test set the global: in a
// Wayland session the desktop's GlobalShortcuts portal where it offers one, else X11's.
[[nodiscard]] TalkKeys& talk_keys(kit::App& app);

// One tick of the watch, inside an update of the Call: may open or close the microphone and
// gives the delay until the next tick.
[[nodiscard]] Duration check_hold_to_talk_key(Call& call, kit::Context<Call>& cx, TalkKeys& keys);

// Ticks every 400 ms at first, then at the delay each tick gives, for the life of the Call.
[[nodiscard]] kit::Task<void> poll_hold_to_talk(kit::App& app, kit::WeakEntity<Call> call);

}  // namespace orvix_desktop::call
