// What sharing the screen in a call uses of the engine: its screen-share fields under the
// engine's state lock, where the outcomes go, its task set, its threads (a share's capture
// thread is one of them) and the desktop dialog's remembered choice. The engine builds one per
// command (call/engine_screen.h); a test may build its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime/locked.h"
#include "core/runtime/task_set.h"
#include "core/runtime/thread_group.h"
#include "core/screen/running_screen_share.h"
#include "core/screen/screen_choice.h"

namespace livekit {
class Room;
}

namespace orvix_core::screen {

// The call's screen-share fields, valid while the lock they came with is held.
struct ScreenSlot {
  std::uint64_t& requests;  // the number of the latest start or stop; the latest one wins
  std::unique_ptr<RunningScreenShare>& running;
  const std::shared_ptr<livekit::Room>& room;  // null outside a call
  const std::uint64_t& generation;             // of the call; moves on when a call ends
};

using LockedScreenSlot = runtime::Locked<ScreenSlot>;

// A share that went on, with what it was asked for.
struct ShareStarted {
  std::uint32_t frame_rate = 0;
  bool motion = false;
};

struct ScreenCall {
  std::function<LockedScreenSlot()> lock;  // never empty
  // The share went on (with its rate and motion) or off; never empty.
  std::function<void(std::optional<ShareStarted> on)> changed;
  std::function<void(std::string message)> problem;  // for the person; never empty
  runtime::TaskSet tasks;
  // Joined by the engine's teardown before its runtime goes. Never null.
  std::shared_ptr<runtime::ThreadGroup> threads;
  std::shared_ptr<ScreenChoice> choice;  // never null
};

}  // namespace orvix_core::screen
