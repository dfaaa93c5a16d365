/*
 * Holds at most one waiting menu and shows it from a timer, turning the picked command id back
 * into an entry index. If open() runs twice before a timer fires, the first timer shows the newer
 * menu and the second finds nothing pending.
 */
#include "platform/linux/window/native_menu.h"

#include <spdlog/spdlog.h>

#include "platform/linux/window/window_log.h"

namespace orvix_linux::window {

kit::Receiver<std::size_t> NativeMenu::open(kit::Executor& executor,
                                            std::vector<NativeMenuEntry> entries) {
  auto [sender, receiver] = kit::make_channel<std::size_t>(executor);
  // Replacing the pending menu drops its sender: its waiting task sees the channel closed.
  pending_.reset();
  pending_.emplace(Pending{std::move(entries), std::move(sender)});
  native_.post_zero_timer([alive = std::weak_ptr<NativeMenu*>(alive_)] {
    if (auto self = alive.lock()) (**self).show_native_menu();
  });
  return std::move(receiver);
}

void NativeMenu::show_native_menu() {
  if (!pending_) return;
  // Taken out before the popup runs, so an open() during it fills pending_ afresh and leaves this
  // menu's sender alone.
  Pending pending = std::move(*pending_);
  pending_.reset();
  const auto owner = native_.first_visible_window();
  if (!owner) return;

  std::vector<MenuCommand> commands;
  int id = 1;
  for (const auto& entry : pending.entries) {
    MenuCommand c;
    // Separators use up an id too, so id - 1 is the entry's index: the fifth entry has id 5 and
    // reports 4.
    c.id = id++;
    if (const auto* item = std::get_if<NativeMenuItem>(&entry)) {
      c.label = item->label;
      c.checked = item->checked;
    } else {
      c.separator = true;
    }
    commands.push_back(std::move(c));
  }
  const PixelPoint at = native_.cursor_position().value_or(PixelPoint{0, 0});
  native_.set_foreground(*owner);
  window_log()->debug("native menu: open");
  const auto picked = native_.track_popup_menu(*owner, commands, at);
  if (!picked) return;
  window_log()->debug("native menu: closed picked={}", *picked);
  if (*picked > 0) pending.sender.send(static_cast<std::size_t>(*picked - 1));
}

}  // namespace orvix_linux::window
