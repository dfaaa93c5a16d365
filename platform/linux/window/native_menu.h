// The program's native popup menu: entries are handed over from a press handler and shown at
// the pointer from a zero-delay timer, once the handler has returned. The picked entry's index
// (separators count) comes back through a channel; a dismissed or superseded menu closes the
// channel without a value. Main thread only; owned by the WindowLayer.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/kit/async/channel.h"
#include "platform/linux/window/native_windows.h"

namespace orvix_linux::window {

struct NativeMenuItem {
  std::string label;
  bool checked = false;
  friend bool operator==(const NativeMenuItem&, const NativeMenuItem&) = default;
};
struct MenuSeparator {
  friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};
using NativeMenuEntry = std::variant<NativeMenuItem, MenuSeparator>;

class NativeMenu {
 public:
  explicit NativeMenu(NativeWindows& native) : native_(native) {}
  NativeMenu(const NativeMenu&) = delete;

  // Makes `entries` the pending menu, dropping one not shown yet, and arms the timer that
  // shows it. The receiver gets the picked index, or nothing.
  [[nodiscard]] kit::Receiver<std::size_t> open(kit::Executor& executor,
                                                std::vector<NativeMenuEntry> entries);
  // The timer's step.
  void show_native_menu();

 private:
  struct Pending {
    std::vector<NativeMenuEntry> entries;
    kit::Sender<std::size_t> sender;
  };
  NativeWindows& native_;
  std::optional<Pending> pending_;
  std::shared_ptr<NativeMenu*> alive_ = std::make_shared<NativeMenu*>(this);
};

}  // namespace orvix_linux::window
